#pragma once

// The commands that reach serial ports: ports, read, write, diff with a board and console. Each
// runs the board link on the application's event loop until it has a result; the application object
// must exist. A port that is a network address connects as the remote options say.

#include "boardport.h"
#include "cycletiming.h"
#include "record.h"
#include "remoteoptions.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace colvetra::cli {

// Lists the serial ports one a line: device, description, manufacturer, USB vendor:product,
// separated by tabs ("-" for what the port does not say). 0.
int listPorts();

// A PORTA as the command line takes it: a board of the list by its name (with its files, those
// given on the command line first), or a port as it stands (see resolvePort()). A settings
// file that cannot be read is warned of, and the list is then empty. Throws Error when a TLS
// file cannot serve.
ResolvedPort resolveOperand(const QString &text, const RemoteOptions &given);

// Reads the board, prints its settings as show does and, when outputFile is given, saves
// them there. 0 read (and saved), 1 not. What happens on the board goes to the history of
// the board's name, or of the port when it is none; so for every command here.
int readBoard(const ResolvedPort &target, const QString &outputFile, const CycleTiming &timing);

// Reads the board on the port as "Ler Placa" does and hands what it holds to use(), whose
// result is the command's status; a board that cannot be read is told and gives failure. read,
// diff and sheet all read through it.
int readSettings(const ResolvedPort &target, const CycleTiming &timing, int failure,
                 const std::function<int(const QByteArray &, const record::Values &)> &use);

// Writes the file's settings to the board, keeping a backup of what it held and checking that
// it stored them. 0 only when the board confirmed, 1 otherwise.
int writeBoard(const QString &file, const ResolvedPort &target, const CycleTiming &timing);

// Prints the settings that differ between A and B as diffFiles() does, where one of them may
// be a port or a board's name (see looksLikeConfigFile(); a history's entry is a file): the
// board is read, nothing is written. 0 when none differs, 1 when some do, 2 when a file or
// the board cannot be read.
int diffSettings(const QString &a, const QString &b, bool json, const CycleTiming &timing,
                 const RemoteOptions &given);

// Copies the board's debug output (115200 baud, after the reset pulse) to standard output,
// and to logFile when given, until Ctrl+C (0) or a port failure (1). With reconnect, a lost
// port is waited for and opened again (see BoardLink::setReconnecting()) and only Ctrl+C ends
// it; the notices of the loss, of a certificate refused meanwhile and of the return go to
// standard error. With timestamps, each line starts with the time its first byte was read.
int runConsole(const ResolvedPort &target, const QString &logFile, bool reconnect, bool timestamps,
               const CycleTiming &timing);

} // namespace colvetra::cli
