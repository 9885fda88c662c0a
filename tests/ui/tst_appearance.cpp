// How the window looks and speaks beyond its layout: its colours on a dark palette, its
// pictures on a high-density screen, Qt's own texts in Portuguese, and the port box.

#include "colourcheck.h"
#include "console.h"
#include "findbar.h"
#include "icons.h"
#include "portcombobox.h"
#include "windowundertest.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void palettes_data();
    void palettes();
    void themeChangeWhileRunning();
    void findBarFollowsTheWindow_data();
    void findBarFollowsTheWindow();
    void picturesSharpAtEveryScale_data();
    void picturesSharpAtEveryScale();
    void qtSpeaksPortuguese();
    void portList_data();
    void portList();
    void portBoxShowsWholeNames_data();
    void portBoxShowsWholeNames();

private:
    QPalette m_palette;
};

namespace {

using colourcheck::contrast;
using colourcheck::darkPalette;
using colourcheck::visiblePixels;

QImage iconImage(const QToolButton *button, int size = 32, qreal ratio = 1.0)
{
    return button->icon().pixmap(QSize(size, size), ratio).toImage();
}

} // namespace

void TestAppearance::init()
{
    m_palette = QApplication::palette();
}

void TestAppearance::cleanup()
{
    QApplication::setPalette(m_palette);
}

void TestAppearance::palettes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAppearance::palettes()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    WindowUnderTest t;
    t.window().show();
    const QPalette palette = t.window().palette();
    const QColor background = palette.color(QPalette::Window);

    // The link: navy as designed on a light palette, the palette's link colour on a dark one.
    auto *link = t.find<QLabel>("lblSite");
    const QColor linkColour = link->palette().color(QPalette::WindowText);
    QCOMPARE(linkColour, dark ? darkPalette().color(QPalette::Link) : QColor(0, 0, 128));
    QVERIFY2(contrast(linkColour, background) >= 3, qPrintable(linkColour.name()));

    // The floppy's outline stands out from the window whatever the palette.
    const QImage floppy = iconImage(t.find<QToolButton>("btSalvarConfigArquivo"));
    const int standing = visiblePixels(floppy, background, 3.0);
    QVERIFY2(standing > 150, qPrintable(QString::number(standing)));
    // Its body stays black.
    int black = 0;
    for (int y = 0; y < floppy.height(); ++y)
        for (int x = 0; x < floppy.width(); ++x) {
            const QColor c = floppy.pixelColor(x, y);
            black += c.alpha() > 200 && c.red() < 40 && c.green() < 40 && c.blue() < 40;
        }
    QVERIFY2(black > 200, qPrintable(QString::number(black)));
    // A light rim around it only on a dark palette; on a light one the picture is as designed.
    const QColor rim = floppy.pixelColor(3, 16);
    QCOMPARE(rim.lightness() > 150, dark);
    const QImage folder = iconImage(t.find<QToolButton>("btAbrirConfigSalva"));
    QVERIFY(visiblePixels(folder, background, 1.5) > 150);

    // Greyed captions (the identification is off at start) stay readable on a dark palette;
    // a light one keeps its own.
    auto *caption = t.find<QLabel>("lblIntervaloBeacon");
    QVERIFY(!caption->isEnabled());
    const QColor greyed = caption->palette().color(QPalette::Disabled, QPalette::WindowText);
    if (dark) {
        QVERIFY(contrast(darkPalette().color(QPalette::Disabled, QPalette::WindowText),
                         background) < 2.0);
        QVERIFY2(contrast(greyed, background) >= 3.0,
                 qPrintable(greyed.name() + " on " + background.name()));
        QVERIFY(greyed.lightness() < palette.color(QPalette::WindowText).lightness());
    } else {
        QCOMPARE(greyed, m_palette.color(QPalette::Disabled, QPalette::WindowText));
    }

    // The console and the status label keep their own colours.
    QCOMPARE(t.find<QAbstractScrollArea>("console")->viewport()->palette().color(QPalette::Base),
             QColor(Qt::black));
    QCOMPARE(t.find<QLabel>("lblOcupado")->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void TestAppearance::themeChangeWhileRunning()
{
    WindowUnderTest t;
    t.window().show();
    auto *link = t.find<QLabel>("lblSite");
    auto *save = t.find<QToolButton>("btSalvarConfigArquivo");
    const QImage lightFloppy = iconImage(save);

    // The new palette reaches the widgets through posted events.
    QApplication::setPalette(darkPalette());
    QCoreApplication::processEvents();
    QCOMPARE(link->palette().color(QPalette::WindowText), darkPalette().color(QPalette::Link));
    QVERIFY(iconImage(save) != lightFloppy);
    QCOMPARE(t.window().palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    QWidget *findBar = t.find<colvetra::Console>("console")->findBar();
    QCOMPARE(findBar->palette().color(QPalette::Base), darkPalette().color(QPalette::Base));

    // And back: nothing of the dark theme stays.
    QApplication::setPalette(m_palette);
    QCoreApplication::processEvents();
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(iconImage(save), lightFloppy);
    QCOMPARE(findBar->palette().color(QPalette::Base), m_palette.color(QPalette::Base));
    QCOMPARE(t.window().palette().color(QPalette::Disabled, QPalette::WindowText),
             m_palette.color(QPalette::Disabled, QPalette::WindowText));
}

void TestAppearance::findBarFollowsTheWindow_data()
{
    palettes_data();
}

// The find bar under the console has the window's colours, not the console's green on black:
// what is typed shows on the field, and the field and the check box stand out of the bar.
void TestAppearance::findBarFollowsTheWindow()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    WindowUnderTest t;
    t.window().show();
    t.window().menuDebugSerialClick(); // the console shown
    auto *console = t.find<colvetra::Console>("console");
    console->openFind();
    auto *term = t.find<QLineEdit>("findTerm");
    term->setText(QStringLiteral("Radios"));
    QTRY_VERIFY(term->height() > 10); // laid out
    const QPalette window = t.window().palette();
    for (QWidget *widget :
         std::initializer_list<QWidget *>{console->findBar(), term, t.find<QCheckBox>("findCase"),
                                          t.find<QLabel>("findStatus")}) {
        for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                          QPalette::Button, QPalette::ButtonText}) {
            QVERIFY2(widget->palette().color(role) == window.color(role),
                     qPrintable(widget->objectName() + " " + QString::number(role)));
        }
    }
    const QPalette field = term->palette();
    QVERIFY2(contrast(field.color(QPalette::Text), field.color(QPalette::Base)) >= 4.5,
             qPrintable(field.color(QPalette::Text).name() + " on " +
                        field.color(QPalette::Base).name()));

    // As drawn: the typed letters stand out of the field's background.
    const QImage drawn = term->grab().toImage();
    const QColor background = drawn.pixelColor(drawn.width() / 2, drawn.height() - 4);
    QCOMPARE(background, field.color(QPalette::Base));
    QVERIFY(visiblePixels(drawn, background, 4.5) > 20);
}

void TestAppearance::picturesSharpAtEveryScale_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << qreal(1);
    QTest::newRow("1.5") << qreal(1.5);
    QTest::newRow("2") << qreal(2);
    QTest::newRow("3") << qreal(3);
}

void TestAppearance::picturesSharpAtEveryScale()
{
    QFETCH(qreal, ratio);
    WindowUnderTest t;
    const int pixels = qRound(32 * ratio);
    for (const char *name : {"btAbrirConfigSalva", "btSalvarConfigArquivo"}) {
        const QPixmap shown = t.find<QToolButton>(name)->icon().pixmap(QSize(32, 32), ratio);
        // As many device pixels as the screen has, each one drawn, not a small picture
        // blown up.
        QCOMPARE(shown.size(), QSize(pixels, pixels));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        const QPixmap drawn = QByteArray(name) == "btAbrirConfigSalva"
                                  ? colvetra::icons::openFolder(pixels)
                                  : colvetra::icons::floppyDisk(pixels);
        QImage shownImage = shown.toImage().convertToFormat(QImage::Format_ARGB32);
        shownImage.setDevicePixelRatio(1);
        QCOMPARE(shownImage, drawn.toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

void TestAppearance::qtSpeaksPortuguese()
{
    // Whatever the user's language: the program's own texts are Portuguese.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowUnderTest t;
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Salvar"));

    // A file dialog as the window opens them.
    QFileDialog dialog(&t.window());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'),
             QStringLiteral("Cancelar"));
    auto *lookIn = dialog.findChild<QLabel *>("lookInLabel");
    QVERIFY(lookIn);
    QVERIFY2(!lookIn->text().contains("Look in"), qPrintable(lookIn->text()));
    auto *fileName = dialog.findChild<QLabel *>("fileNameLabel");
    QVERIFY(fileName);
    QVERIFY2(!fileName->text().contains("File name"), qPrintable(fileName->text()));

    // An edit's context menu.
    std::unique_ptr<QMenu> menu(t.find<QLineEdit>("edtIndicativo")->createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text().remove('&').section('\t', 0, 0);
    QVERIFY2(!texts.contains("Copy") && !texts.contains("Paste"), qPrintable(texts.join('|')));
    QLocale::setDefault(QLocale::c());
}

void TestAppearance::portList_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("listTexts");
    QTest::addColumn<QStringList>("toolTips");

#ifdef Q_OS_WIN
    QSKIP("device paths are Linux names; a COM port's name is its whole path");
#endif
    QTest::newRow("adapter described, pseudo-terminal by its path")
        << "ttyUSB0,/dev/pts/4" << QStringList{"ttyUSB0", "/dev/pts/4"}
        << QStringList{"ttyUSB0 — CP2102 USB to UART Bridge Controller (Silicon Labs)",
                       "/dev/pts/4"}
        << QStringList{"/dev/ttyUSB0", "/dev/pts/4"};
    QTest::newRow("known by its path, maker only")
        << "/dev/ttyACM0,ttyS0" << QStringList{"/dev/ttyACM0", "ttyS0"}
        << QStringList{"/dev/ttyACM0 — Arduino (www.arduino.cc)", "ttyS0"}
        << QStringList{"/dev/ttyACM0", "/dev/ttyS0"};
    QTest::newRow("nothing known") << "ttyUSB1" << QStringList{"ttyUSB1"} << QStringList{"ttyUSB1"}
                                   << QStringList{"/dev/ttyUSB1"};
}

void TestAppearance::portList()
{
    QFETCH(QString, listed);
    QFETCH(QStringList, items);
    QFETCH(QStringList, listTexts);
    QFETCH(QStringList, toolTips);

    WindowUnderTest t(QString{});
    colvetra::PortInfo usb;
    usb.name = "ttyUSB0";
    usb.systemLocation = "/dev/ttyUSB0";
    usb.description = "CP2102 USB to UART Bridge Controller";
    usb.manufacturer = "Silicon Labs";
    colvetra::PortInfo acm;
    acm.name = "ttyACM0";
    acm.systemLocation = "/dev/ttyACM0";
    acm.manufacturer = "Arduino (www.arduino.cc)";
    t.known = {usb, acm};
    t.ports = listed;
    auto *box = t.find<colvetra::PortComboBox>("cmbSerial");
    emit box->aboutToShowPopup(); // the list is read again each time it opens

    QCOMPARE(box->count(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        // The text is the name that opens the port; the drop-down shows more.
        QCOMPARE(box->itemText(i), items[i]);
        QCOMPARE(box->itemData(i, colvetra::PortComboBox::kListTextRole).toString(), listTexts[i]);
        QCOMPARE(box->itemData(i, Qt::AccessibleTextRole).toString(), listTexts[i]);
        QCOMPARE(box->itemData(i, Qt::ToolTipRole).toString(), toolTips[i]);
        box->setCurrentIndex(i);
        QCOMPARE(box->toolTip(), toolTips[i]);
        QCOMPARE(box->currentText(), items[i]);
        // The drop-down draws the long text, and opens wide enough for it.
        QStyleOptionViewItem option;
        option.initFrom(box->view());
        const QModelIndex index = box->model()->index(i, 0);
        const int wanted = box->view()->fontMetrics().horizontalAdvance(listTexts[i]);
        QVERIFY(box->view()->itemDelegate()->sizeHint(option, index).width() >= wanted);
        QVERIFY(box->view()->minimumWidth() >= wanted);
    }
}

void TestAppearance::portBoxShowsWholeNames_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("shown"); // "…" alone: shortened in the middle

    QTest::newRow("COM3") << "COM3"
                          << "COM3";
    QTest::newRow("COM12") << "COM12"
                           << "COM12";
#ifdef Q_OS_WIN
    return; // Linux device names below; Windows' box has the wider arrow of its own style
#endif
    QTest::newRow("ttyUSB0") << "ttyUSB0"
                             << "ttyUSB0";
    QTest::newRow("pseudo-terminal path") << "/dev/pts/4"
                                          << "pts/4";
    QTest::newRow("ttyACM0 by path") << "/dev/ttyACM0"
                                     << "ttyACM0";
    QTest::newRow("long path") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00"
                               << "…";
}

void TestAppearance::portBoxShowsWholeNames()
{
    QFETCH(QString, listed);
    QFETCH(QString, shown);
    WindowUnderTest t(listed);
    t.window().show();
    auto *box = t.find<colvetra::PortComboBox>("cmbSerial");
    QCOMPARE(box->width(), 65);

    QCOMPARE(box->currentText(), listed);
    if (shown == "…") {
        QVERIFY2(box->displayText().contains(shown), qPrintable(box->displayText()));
        QVERIFY(box->displayText().startsWith("ser"));
        QVERIFY(box->displayText().endsWith("0"));
    } else {
        QCOMPARE(box->displayText(), shown);
    }
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
