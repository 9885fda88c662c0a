// colvetra-screenshot OUT.png [--console] [--record RECORD55] [--about]
//
// Builds the main window off screen, optionally shows the console with a few of the board's
// boot lines and applies a configuration record, then saves a picture of the window (or, with
// --about, of the About window).

#include "consolebuffer.h"
#include "error.h"
#include "frmprincipal.h"
#include "frmsobre.h"
#include "startup.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: colvetra-screenshot OUT.png [--console] [--record RECORD55] [--about]\n",
               stderr);
    return 2;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    colvetra::nameApplication();
    QApplication application(argc, argv);

    const QStringList args = application.arguments().mid(1);
    QString out;
    QByteArray record;
    bool console = false;
    bool about = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--console"))
            console = true;
        else if (args[i] == QLatin1String("--about"))
            about = true;
        else if (args[i] == QLatin1String("--record") && i + 1 < args.size())
            record = args[++i].toLatin1();
        else if (out.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            out = args[i];
        else
            return usage();
    }
    if (out.isEmpty())
        return usage();

    // A typical adapter in the port box, whatever this machine has.
    TfrmPrincipal::Dependencies dependencies;
    dependencies.listPorts = [] { return QStringLiteral("ttyUSB0"); };
    const std::unique_ptr<TfrmPrincipal> frmPrincipal = colvetra::createWindows(dependencies);
    TfrmPrincipal &window = *frmPrincipal;
    TfrmSobre *frmSobre = window.aboutWindow();
    window.show();
    settle();

    if (!record.isEmpty()) {
        try {
            window.carregarConfig(record);
        } catch (const colvetra::Error &error) {
            std::fprintf(stderr, "colvetra-screenshot: %s\n", qPrintable(error.text()));
            return 1;
        }
    }
    if (console) {
        window.MenuItem3Click();
        // The board prints its record as its second boot line.
        const QByteArray built = window.montarConfig().value_or(QByteArray());
        window.console()->append("COLVETRA 1 - Controladora de Repetidora\r\n" + built +
                                 "\r\nRadios: RX TX Link\r\nPronta.\r\n");
    }
    window.screenTimer();
    settle();

    QWidget *subject = &window;
    if (about) {
        frmSobre->show();
        settle();
        subject = frmSobre;
    }
    if (!subject->grab().save(out)) {
        std::fprintf(stderr, "colvetra-screenshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
