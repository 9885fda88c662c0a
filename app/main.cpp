// Colvetra: configures the Colvetra repeater-controller board over a serial port.

#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    colvetra::nameApplication();
    QApplication application(argc, argv);
    const std::unique_ptr<TfrmPrincipal> frmPrincipal = colvetra::createWindows();
    frmPrincipal->show();
    return application.exec();
}
