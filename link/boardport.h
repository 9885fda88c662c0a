#pragma once

// A PORTA as the user gives it, made into what opens it: a board's name from the list, or a
// device or network address as it stands. Every command and window action that takes a port
// goes through resolvePort(), so a name means the same everywhere.
//
// The rule: a text that could be a board's name (no "/", "\" or ":", not COM3 and the like:
// see BoardList::nameProblem()) and is the name of a board in the list, letter case aside, is
// that board; anything else is a port. A board named like a bare device ("ttyUSB0") is the
// board; the device is then reached by its path ("/dev/ttyUSB0").

#include "boardlist.h"
#include "remoteoptions.h"

#include <QString>

namespace colvetra {

struct ResolvedPort {
    QString port;         // what opens it: the board's port, or the text given
    RemoteOptions remote; // how it connects: the board's files unless others were given
    QString boardName;    // the board's name as the list spells it; empty for a port

    // The name what happens on it is kept under: the board's, or the port's when it is none.
    QString historyName() const { return boardName.isEmpty() ? port : boardName; }
};

// Resolves the text as the rule above says. given holds what the command line says of the
// connection: its --ca, and its --cert with --key, replace the board's own; --insecure adds to
// the board's consent. Every TLS file that will be used is read first (readPemFile()), so
// one that is missing or unreadable is named with its cause: throws Error.
ResolvedPort resolvePort(const QString &text, const BoardList &boards,
                         const RemoteOptions &given = RemoteOptions());

// The board itself, as resolvePort() makes a name of the list: the window, whose port box
// tells a board from a port, comes here directly. Throws Error as resolvePort() does.
ResolvedPort resolveBoard(const Board &board, const RemoteOptions &given = RemoteOptions());

// The board's connection options over base: its files (where base has none) and its consent
// to a plain address.
RemoteOptions boardRemoteOptions(const Board &board, RemoteOptions base = RemoteOptions());

// Reads each TLS file the options name as a connection would; throws Error naming the first
// that cannot serve and why.
void checkRemoteFiles(const RemoteOptions &options);

// The port as a board keeps it: a device by its stable name (/dev/serial/by-id/...) when it
// has one, a network address in its canonical form, anything else as typed.
QString rememberedPort(const QString &port,
                       const QString &stableFolder = QStringLiteral("/dev/serial/by-id"));

} // namespace colvetra
