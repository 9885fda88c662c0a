#pragma once

// What the command line asks for, decided from the arguments alone, before any application
// object exists: the window (perhaps with a file to load), one of the commands, the usage or
// the version, or a usage error.

#include <QString>
#include <QStringList>

namespace colvetra::cli {

struct Invocation {
    enum class Mode { Window, Command, Help, Version, UsageError };

    Mode mode = Mode::Window;
    QString command;         // "ports", "read", "write", "show", "diff" or "console"
    QStringList operands;    // the command's arguments after its name, in order
    QString windowFile;      // Window: the .bk file to load, or empty
    QString outputFile;      // read -o FILE
    QString logFile;         // console --log FILE
    bool timestamps = false; // console --timestamps
    bool json = false;       // show --json
    bool reconnect = false;  // console --reconnect
    QString error;           // UsageError: what is wrong, in Portuguese

    // read, write, console on a network address: --ca, --cert, --key and --insecure.
    QString caFile;
    QString certFile;
    QString keyFile;
    bool insecure = false;
};

// Reads the program's arguments (the first one is the program itself).
Invocation parseArguments(const QStringList &arguments);

// The usage text --help prints and usage errors end with.
QString usageText();

// The text --version prints.
QString versionText();

} // namespace colvetra::cli
