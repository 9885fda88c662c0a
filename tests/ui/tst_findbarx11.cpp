// The console's find bar as a user meets it on a desktop: the window on an X server of the
// test's own (Xvfb, not Qt's offscreen screen), keys and clicks typed through X (xdotool), the
// field's colours read back from the screen, and the count read as a screen reader reads it.

#include "accessibilitybus.h"
#include "accessibilityrecorder.h"
#include "boardlink.h"
#include "colourcheck.h"
#include "console.h"
#include "consolebuffer.h"
#include "findbar.h"
#include "windowundertest.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstdio>

class TestFindBarX11 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedThroughX_data();
    void typedThroughX();

private:
    QPalette m_palette;
};

namespace {

using colourcheck::contrast;

// Pixels in the left half of the picture (the clear button is on the right) that stand apart
// from the background as text should.
int standingOut(const QImage &picture, const QColor &background)
{
    return colourcheck::visiblePixels(picture.copy(0, 0, picture.width() / 2, picture.height()),
                                      background, 4.5);
}

// Runs xdotool with these arguments on the test's X server; its complaint, if any.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000))
        return QStringLiteral("xdotool (package xdotool) is needed");
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return QStringLiteral("xdotool %1: %2")
            .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll()));
    return QString();
}

#define XDOTOOL(...)                                                                               \
    do {                                                                                           \
        const QString complaint = xdotool({__VA_ARGS__});                                          \
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));                                      \
    } while (false)

// What the X server shows of the widget, pixel for pixel.
QImage onScreen(QWidget *widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

} // namespace

void TestFindBarX11::init()
{
    m_palette = QApplication::palette();
}

void TestFindBarX11::cleanup()
{
    QApplication::setPalette(m_palette);
}

void TestFindBarX11::typedThroughX_data()
{
    QTest::addColumn<bool>("dark");
    // Qt's own palette, with no desktop theme: where the field was once black on black.
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestFindBarX11::typedThroughX()
{
    QFETCH(bool, dark);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    if (dark)
        QApplication::setPalette(colourcheck::darkPalette());
    WindowUnderTest t;
    t.window().link()->console()->append("Radios: RX\r\nRadios: TX\r\nPronta.\r\n");
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    const QString window = QString::number(t.window().winId());
    XDOTOOL(QStringLiteral("windowfocus"), QStringLiteral("--sync"), window);
    QTRY_VERIFY(t.window().isActiveWindow());
    QTRY_VERIFY2(QAccessible::isActive(), "Qt's screen-reader support stays off");

    // F12 shows the console; a click puts the keyboard in it; Ctrl+F opens the bar.
    XDOTOOL(QStringLiteral("key"), QStringLiteral("F12"));
    auto *console = t.find<colvetra::Console>("console");
    QTRY_VERIFY(console->isVisible());
    QTRY_VERIFY(console->width() > 100); // laid out
    const QPoint middle = console->mapToGlobal(console->rect().center());
    XDOTOOL(QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
            QStringLiteral("click"), QStringLiteral("1"));
    QTRY_VERIFY(console->hasFocus());
    XDOTOOL(QStringLiteral("key"), QStringLiteral("ctrl+f"));
    colvetra::FindBar *bar = console->findBar();
    QTRY_VERIFY(bar->isVisible());
    auto *term = bar->findChild<QLineEdit *>(QStringLiteral("findTerm"));
    QTRY_VERIFY(term->hasFocus());

    XDOTOOL(QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("Radios"));
    QTRY_COMPARE(term->text(), QStringLiteral("Radios"));
    QTRY_COMPARE(bar->status(), QStringLiteral("1 de 2"));

    // What is typed shows on the field as the X server has it: its letters stand apart from
    // the field's background, in the window's colours (not the console's green on black).
    QTest::qWait(100); // painted and on the screen
    const QImage field = onScreen(term);
    QVERIFY(!field.isNull());
    const QColor background = field.pixelColor(field.width() / 2, field.height() - 4);
    QCOMPARE(background, t.window().palette().color(QPalette::Base));
    QVERIFY2(background != QColor(Qt::black), "the field is drawn in the console's black");
    const int letters = standingOut(field, background);
    QVERIFY2(letters > 20, qPrintable(QString::number(letters) + " pixels stand out"));
    const QPalette drawn = term->palette();
    QVERIFY(contrast(drawn.color(QPalette::Text), drawn.color(QPalette::Base)) >= 4.5);
    // So does the check box's caption on the bar, and its box in the field's colour.
    auto *caseBox = bar->findChild<QWidget *>(QStringLiteral("findCase"));
    const QImage box = onScreen(caseBox);
    const QColor barColour = box.pixelColor(box.width() - 1, 0);
    QCOMPARE(barColour, t.window().palette().color(QPalette::Window));
    QVERIFY(standingOut(box, barColour) > 20);
    QCOMPARE(caseBox->palette().color(QPalette::Base), background);

    // The count as a screen reader reads it, and after Enter and Shift+Enter typed through X;
    // each new count is told as it comes.
    auto *status = bar->findChild<QLabel *>(QStringLiteral("findStatus"));
    QAccessibleInterface *count = QAccessible::queryAccessibleInterface(status);
    QVERIFY(count);
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("Resultados: 1 de 2"));
    AccessibilityRecorder heard;
    XDOTOOL(QStringLiteral("key"), QStringLiteral("Return"));
    QTRY_COMPARE(bar->status(), QStringLiteral("2 de 2"));
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("Resultados: 2 de 2"));
    QCOMPARE(heard.names(status), QStringList{QStringLiteral("Resultados: 2 de 2")});
    heard.clear();
    XDOTOOL(QStringLiteral("key"), QStringLiteral("shift+Return"));
    QTRY_COMPARE(count->text(QAccessible::Name), QStringLiteral("Resultados: 1 de 2"));
    QCOMPARE(heard.names(status), QStringList{QStringLiteral("Resultados: 1 de 2")});

    XDOTOOL(QStringLiteral("key"), QStringLiteral("Escape"));
    QTRY_VERIFY(!bar->isVisible());
}

// The test's own X server: Xvfb says its display number on its standard output. Started
// before the application, which opens the display as it is built.
int main(int argc, char *argv[])
{
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) {
        std::fputs("tst_findbarx11: Xvfb (package xvfb) is needed\n", stderr);
        return 1;
    }
    while (!xvfb.canReadLine() && xvfb.waitForReadyRead(15000)) {
    }
    const QByteArray display = xvfb.readLine().trimmed();
    if (display.isEmpty()) {
        std::fputs("tst_findbarx11: Xvfb said no display\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", ':' + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    AccessibilityBus accessibility;
    if (!accessibility.isRunning()) {
        std::fprintf(stderr, "tst_findbarx11: %s\n", qPrintable(accessibility.errorString()));
        return 1;
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        if (!accessibility.serve()) {
            std::fprintf(stderr, "tst_findbarx11: %s\n", qPrintable(accessibility.errorString()));
            return 1;
        }
        TestFindBarX11 test;
        status = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return status;
}

#include "tst_findbarx11.moc"
