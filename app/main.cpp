// Colvetra: configures the Colvetra repeater-controller board over a serial port.
// With no argument, or a .bk file to load, it opens the window; other arguments are commands
// that run without a display (see cli/).

#include "cli.h"
#include "commandconsole.h"
#include "startup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Decided before any application object exists: a command must not need a display.
    const colvetra::cli::Invocation invocation =
        colvetra::cli::parseArguments(colvetra::cli::argumentsOf(argc, argv));
    if (invocation.mode != colvetra::cli::Invocation::Mode::Window) {
        colvetra::attachCommandConsole();
        return colvetra::cli::run(invocation, argc, argv);
    }

    colvetra::nameApplication();
    QApplication application(argc, argv);
    const std::unique_ptr<TfrmPrincipal> frmPrincipal = colvetra::createWindows();
    frmPrincipal->show();
    if (!invocation.windowFile.isEmpty()) {
        // Once the window shows, so a refusal's message box opens over it.
        const QString file = invocation.windowFile;
        QTimer::singleShot(0, frmPrincipal.get(),
                           [&frmPrincipal, file] { frmPrincipal->loadGivenFile(file); });
    }
    return application.exec();
}
