#pragma once

// What the command line asks for, decided from the arguments alone, before any application
// object exists: the window (perhaps with a file to load), one of the commands, the usage or
// the version, or a usage error.

#include "boardport.h"
#include "cycletiming.h"
#include "remoteoptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace colvetra::cli {

struct Invocation {
    enum class Mode { Window, Command, Help, Version, UsageError };

    Mode mode = Mode::Window;
    QString command;           // a name of the command table: "read", "boards add"...
    QStringList operands;      // the command's arguments after its name, in order
    QString windowFile;        // Window: the .bk file to load, or empty
    QString outputFile;        // read -o FILE
    QString logFile;           // console --log FILE
    bool timestamps = false;   // console --timestamps
    bool json = false;         // show, diff --json
    bool reconnect = false;    // console --reconnect
    bool showPassword = false; // sheet --show-password
    QString error;             // UsageError: what is wrong, in Portuguese

    // read, write, console on a network address: --ca, --cert, --key and --insecure.
    QString caFile;
    QString certFile;
    QString keyFile;
    bool insecure = false;

    // boards add and boards edit: --note (which may be empty, to clear it), --port, --rename.
    QString note;
    bool hasNote = false;
    QString port;
    QString newName;
};

// What a command runs with besides its arguments: the board's timings (only the tests give
// others) and how a PORTA that is a network address connects. A command with a PORTA gets it
// resolved (see resolvePort()): its operand replaced by the port that opens it, remote holding
// the board's TLS files unless the command line gave others, and port saying which board it
// is (the name the history keeps it under).
struct RunContext {
    CycleTiming timing;
    RemoteOptions remote;
    ResolvedPort port;
};

// One command of the command line. The table of them is the one list of commands: --help is
// printed from it, the arguments are parsed and the command run through it, and the tests
// check the manual page's and the README's lists against it.
struct Command {
    // One word, or two for an action of a command ("boards add"): the arguments "boards add"
    // run that one.
    QString name;
    QStringList operands;    // the names of its arguments, in order
    QStringList options;     // the long names of the options it takes; others are usage errors
    QString synopsis;        // "read PORTA [-o ARQUIVO.bk]", as --help and the manual show it
    QStringList description; // the lines --help prints beside it
    // Runs the command (the arguments are checked already); returns its exit status.
    std::function<int(const Invocation &, const RunContext &)> run;
};

// One option; the commands that take it name it in their options.
struct Option {
    QStringList names; // the short one first, if any: {"o", "output"}
    QString valueName; // as --help shows it ("ARQUIVO.bk"); empty for a switch
    QStringList help;  // the lines --help prints beside it
};

// The commands, in the order --help, the manual page and the README list them.
const QList<Command> &commands();
// The command of that name, or none.
const Command *findCommand(const QString &name);
// Every option, in the order --help lists them; --help and --version first.
const QList<Option> &options();

// Whether an argument names a configuration file rather than a port: it ends in ".bk" or is
// a regular file (a device is not).
bool looksLikeConfigFile(const QString &argument);

// Reads the program's arguments (the first one is the program itself).
Invocation parseArguments(const QStringList &arguments);

// The usage text --help prints and usage errors end with.
QString usageText();

// The text --version prints.
QString versionText();

} // namespace colvetra::cli
