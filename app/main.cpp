// Colvetra: configures the Colvetra repeater-controller board over a serial port.

#include "frmprincipal.h"
#include "frmsobre.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Colvetra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Colvetra"));
    QApplication application(argc, argv);

    // Created first, the main window is the one whose closing ends the program.
    TfrmPrincipal frmPrincipal;
    // The About window exists from the start, hidden, and is shown from the "Sobre" menu.
    new TfrmSobre(&frmPrincipal);

    frmPrincipal.show();
    return application.exec();
}
