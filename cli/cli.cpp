#include "cli.h"

#include "boardcommands.h"
#include "error.h"
#include "output.h"
#include "qtmessages.h"
#include "remoteoptions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace colvetra::cli {

namespace {

// Runs the command on the application object that exists; returns its exit status.
int runCommand(const Invocation &invocation, const CycleTiming &timing)
{
    // Read here, before any port opens, so a file that cannot serve is named with its cause.
    for (const QString &file : {invocation.caFile, invocation.certFile, invocation.keyFile}) {
        if (file.isEmpty())
            continue;
        try {
            readPemFile(file);
        } catch (const Error &error) {
            printError(error.text());
            return 1;
        }
    }
    RunContext context{timing, RemoteOptions(), ResolvedPort()};
    context.remote.caFile = invocation.caFile;
    context.remote.certFile = invocation.certFile;
    context.remote.keyFile = invocation.keyFile;
    context.remote.insecure = invocation.insecure;
    // parseArguments() makes a command only of a name in the table.
    const Command *command = findCommand(invocation.command);
    // Every PORTA goes through here: a board's name becomes its port and its files (diff and
    // sheet, whose operand may be a file, resolve theirs once they know it is none). The
    // board list's own commands keep their PORTA as given: it is what a board is made of.
    const int portOperand = int(command->operands.indexOf(QStringLiteral("PORTA")));
    if (portOperand < 0 || command->name.startsWith(QLatin1String("boards")))
        return command->run(invocation, context);
    Invocation resolved = invocation;
    try {
        context.port = resolveOperand(invocation.operands.at(portOperand), context.remote);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    resolved.operands[portOperand] = context.port.port;
    context.remote = context.port.remote;
    return command->run(resolved, context);
}

// A script must not take a file cut short for the whole: output that did not reach its file
// fails the command, with diff's status for a failure where 1 means a difference.
int withOutputChecked(int code, const Invocation &invocation)
{
    if (!outputFailed())
        return code;
    printError(outputFailureText());
    return qMax(code, invocation.command == QLatin1String("diff") ? 2 : 1);
}

} // namespace

int run(const Invocation &invocation, int &argc, char *argv[], const CycleTiming &timing)
{
    switch (invocation.mode) {
    case Invocation::Mode::Help:
        printOut(usageText());
        return withOutputChecked(0, invocation);
    case Invocation::Mode::Version:
        printOut(versionText());
        return withOutputChecked(0, invocation);
    case Invocation::Mode::UsageError:
        printError(QStringLiteral("colvetra: %1\n\n%2").arg(invocation.error, usageText()));
        return 2;
    case Invocation::Mode::Window:
    case Invocation::Mode::Command:
        break;
    }

    // The same name as the window's, so both keep their backups in the same folder.
    QCoreApplication::setApplicationName(QStringLiteral("Colvetra"));
    translateQtMessages();
    // A PDF's fonts come from a QGuiApplication; on the offscreen platform it needs no display.
    std::unique_ptr<QCoreApplication> application;
    if (invocation.command == QLatin1String("sheet")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    const int code = withOutputChecked(runCommand(invocation, timing), invocation);
    // Destroying the application waits for Qt's name look-ups, and an abandoned one runs until
    // the resolver gives up, long past the time the command promises. The command's own
    // objects are gone by now (port closed, files written): only the output is left to flush.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

} // namespace colvetra::cli
