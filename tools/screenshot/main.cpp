// colvetra-screenshot OUT.png [--console] [--record RECORD55] [--about] [--scale N] [--dark]
//                              [--port-list] [--find TERM]
//
// Builds the main window off screen, optionally shows the console with a few of the board's
// boot lines and applies a configuration record, then saves a picture of the window (or, with
// --about, of the About window; with --port-list, of the port box's drop-down open; with --find,
// of the console with its find bar open on TERM, as if typed). --scale
// draws it as on a screen of that scale factor (2: twice the pixels each way); --dark under a
// dark palette such as desktops ship.

#include "boardlink.h"
#include "console.h"
#include "consolebuffer.h"
#include "error.h"
#include "frmprincipal.h"
#include "frmsobre.h"
#include "portcombobox.h"
#include "startup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: colvetra-screenshot OUT.png [--console] [--record RECORD55] [--about] "
               "[--scale N] [--dark] [--port-list] [--find TERM]\n",
               stderr);
    return 2;
}

// A dark theme as desktops ship them: light text on dark grey, a light-blue link, and
// disabled text close to the background.
QPalette darkPalette()
{
    QPalette palette(QColor(53, 53, 53), QColor(42, 42, 42));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(239, 240, 241));
    palette.setColor(QPalette::Base, QColor(35, 38, 41));
    palette.setColor(QPalette::AlternateBase, QColor(49, 54, 59));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    palette.setColor(QPalette::Link, QColor(41, 128, 185));
    palette.setColor(QPalette::ToolTipBase, QColor(49, 54, 59));
    palette.setColor(QPalette::ToolTipText, QColor(239, 240, 241));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(70, 70, 70));
    return palette;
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
    // The scale factor must be set before the application object reads it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--scale") {
            bool ok = false;
            if (QByteArray(argv[i + 1]).toDouble(&ok) <= 0 || !ok)
                return usage();
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);
        }
    }
    colvetra::nameApplication();
    QApplication application(argc, argv);

    const QStringList args = application.arguments().mid(1);
    QString out;
    QByteArray record;
    bool console = false;
    bool about = false;
    bool dark = false;
    bool portList = false;
    QString find;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--console"))
            console = true;
        else if (args[i] == QLatin1String("--about"))
            about = true;
        else if (args[i] == QLatin1String("--dark"))
            dark = true;
        else if (args[i] == QLatin1String("--port-list"))
            portList = true;
        else if (args[i] == QLatin1String("--scale") && i + 1 < args.size())
            ++i; // read above
        else if (args[i] == QLatin1String("--find") && i + 1 < args.size())
            find = args[++i];
        else if (args[i] == QLatin1String("--record") && i + 1 < args.size())
            record = args[++i].toLatin1();
        else if (out.isEmpty() && !args[i].startsWith(QLatin1String("--")))
            out = args[i];
        else
            return usage();
    }
    if (out.isEmpty())
        return usage();

    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }

    // A typical adapter in the port box, whatever this machine has, and the simulator's
    // pseudo-terminal.
    TfrmPrincipal::Dependencies dependencies;
    dependencies.listPorts = [] { return QStringLiteral("ttyUSB0,/dev/pts/4"); };
    dependencies.describePorts = [] {
        colvetra::PortInfo adapter;
        adapter.name = QStringLiteral("ttyUSB0");
        adapter.systemLocation = QStringLiteral("/dev/ttyUSB0");
        adapter.description = QStringLiteral("CP2102 USB to UART Bridge Controller");
        adapter.manufacturer = QStringLiteral("Silicon Labs");
        return QList<colvetra::PortInfo>{adapter};
    };
    // A settings file of its own, never the user's: their boards and last port stay out of
    // the pictures, and nothing the pictures do is remembered.
    const QTemporaryDir settingsFolder;
    if (!settingsFolder.isValid())
        return 1;
    dependencies.settingsFile = settingsFolder.filePath(QStringLiteral("colvetra.ini"));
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
    if (console || !find.isEmpty()) {
        window.menuDebugSerialClick();
        // The board prints its record as its second boot line.
        const QByteArray built = window.montarConfig().value_or(QByteArray());
        window.link()->console()->append("COLVETRA 1 - Controladora de Repetidora\r\n" + built +
                                         "\r\nRadios: RX TX Link\r\nPronta.\r\n");
    }
    settle();

    QWidget *subject = &window;
    if (about) {
        frmSobre->show();
        settle();
        subject = frmSobre;
    } else if (portList) {
        auto *box = window.findChild<colvetra::PortComboBox *>(QStringLiteral("cmbSerial"));
        box->showPopup();
        settle();
        subject = box->view()->window();
    } else if (!find.isEmpty()) {
        auto *view = window.findChild<colvetra::Console *>(QStringLiteral("console"));
        view->openFind();
        view->findChild<QLineEdit *>(QStringLiteral("findTerm"))->setText(find);
        settle();
        subject = view;
    }
    if (!subject->grab().save(out)) {
        std::fprintf(stderr, "colvetra-screenshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
