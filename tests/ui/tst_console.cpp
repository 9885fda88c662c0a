// The console widget as a view of the console buffer: it paints the buffer's rows, catches up
// with arrivals at a steady pace, follows the output unless the user scrolled up, wraps at the
// buffer's fixed column count whether hidden or shown, and saves what it holds.

#include "console.h"
#include "consolebuffer.h"
#include "recordingdialogs.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using colvetra::Console;
using colvetra::ConsoleBuffer;

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void showsTheBufferText_data();
    void showsTheBufferText();
    void arrivalsWaitForThePace();
    void clearedAndTrimmed();
    void followsTheEndUnlessScrolledUp();
    void scrolledUpStaysOnItsTextWhileOldLinesGo();
    void rowsAreTheSameHiddenOrShown_data();
    void rowsAreTheSameHiddenOrShown();
    void designWidthHoldsTheColumns();
    void looksLikeATerminal();
    void typingChangesNothing();
    void saveConsole_data();
    void saveConsole();
    void rightClickOffersSave();
    void saveCancelledWritesNothing();
    void saveFailureNamesTheCause();
};

namespace {

QStringList bufferRows(const ConsoleBuffer &buffer)
{
    QStringList rows;
    for (int i = 0; buffer.rowExists(i); ++i)
        rows << buffer.row(i);
    return rows;
}

QTimer *frameOf(Console &console)
{
    return console.findChild<QTimer *>(QStringLiteral("consoleFrame"));
}

// What the frame timer does when it fires, and the scroll bar's timer after it.
void frame(Console &console)
{
    QTimer *timer = frameOf(console);
    QVERIFY(timer);
    if (timer->isActive())
        console.refresh();
    auto *bar = console.findChild<QTimer *>(QStringLiteral("consoleScrollBar"));
    QVERIFY(bar);
    if (bar->isActive())
        console.refreshScrollBar();
}

// The console on the buffer, shown at the size given; false if the window never showed.
bool showOn(Console &console, ConsoleBuffer &buffer, QSize size)
{
    console.setBuffer(&buffer);
    console.resize(size);
    console.show();
    return QTest::qWaitForWindowExposed(&console);
}

QAction *saveAction(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == QStringLiteral("Salvar Console..."))
            return action;
    }
    return nullptr;
}

} // namespace

void TestConsole::showsTheBufferText_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pieces joined") << QList<QByteArray>{"Col", "vet", "ra"} << "Colvetra";
    QTest::newRow("CR LF, CR and LF each break once")
        << QList<QByteArray>{"a\r\nb\rc\nd"} << "a\nb\nc\nd";
    QTest::newRow("CR LF split across arrivals")
        << QList<QByteArray>{"boot\r", "\nok"} << "boot\nok";
    QTest::newRow("bytes that are not UTF-8") << QList<QByteArray>{"x\xff y"} << "x? y";
    QTest::newRow("accents") << QList<QByteArray>{"R\xc3\xa1", "dio"} << "Rádio";
}

void TestConsole::showsTheBufferText()
{
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QString, expected);
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    for (const QByteArray &bytes : arrivals)
        buffer.append(bytes);
    frame(console);
    QCOMPARE(console.toPlainText(), expected);
    QCOMPARE(console.visibleRows(), expected.split('\n'));
}

// The first arrival after a quiet spell is shown with it; arrivals within the pace only mark
// the view stale, and one update brings it up to date with all of them: a later arrival's,
// or the frame timer's once output stops.
void TestConsole::arrivalsWaitForThePace()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    QTimer *timer = frameOf(console);
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    // Never more than once a frame, and output is never more than a twentieth of a second
    // behind.
    QVERIFY2(timer->interval() >= 16 && timer->interval() <= 50, "paced by frames");
    QTest::qWait(timer->interval() + 10); // quiet since the window was shown

    buffer.append("boot\r\n");
    QVERIFY(!timer->isActive());
    QCOMPARE(console.visibleRows(), (QStringList{"boot", ""}));

    for (int i = 0; i < 100; ++i)
        buffer.append(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    QVERIFY(timer->isActive());
    // Not yet: the view has not moved to follow.
    QCOMPARE(console.visibleRows().first(), QStringLiteral("boot"));
    QCOMPARE(console.verticalScrollBar()->maximum(), 0);

    console.refresh();
    QVERIFY(!timer->isActive());
    const QStringList rows = console.visibleRows();
    QCOMPARE(rows.size(), console.pageRows());
    QCOMPARE(rows.last(), QString());
    QCOMPARE(rows.at(rows.size() - 2), QStringLiteral("line 99"));
    QCOMPARE(console.verticalScrollBar()->maximum(), buffer.rowCount() - console.pageRows());

    // Output that keeps coming: the arrival a pace after the last update brings the view up
    // to date itself.
    buffer.append("more");
    QVERIFY(timer->isActive());
    timer->stop(); // the next arrival comes before the timer fires
    QTest::qSleep(timer->interval() + 10);
    buffer.append(" and more");
    QVERIFY(!timer->isActive());
    QCOMPARE(console.visibleRows().last(), QStringLiteral("more and more"));

    // Once output stops, the real timer does the same.
    buffer.append("\r\nlast");
    QVERIFY(timer->isActive());
    QTRY_COMPARE(console.visibleRows().last(), QStringLiteral("last"));
}

void TestConsole::clearedAndTrimmed()
{
    ConsoleBuffer buffer;
    buffer.append("kept from before\r\n");
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    QCOMPARE(console.visibleRows(), (QStringList{"kept from before", ""}));

    buffer.clear();
    frame(console);
    QCOMPARE(console.visibleRows(), QStringList{""});
    buffer.setText("a\r\nb");
    frame(console);
    QCOMPARE(console.visibleRows(), (QStringList{"a", "b"}));

    buffer.clear();
    buffer.setMaxLines(3);
    for (int i = 0; i < 8; ++i)
        buffer.append(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    buffer.append("partial");
    frame(console);
    QCOMPARE(console.visibleRows(), (QStringList{"line 6", "line 7", "partial"}));
}

void TestConsole::followsTheEndUnlessScrolledUp()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {300, 120}));
    QScrollBar *bar = console.verticalScrollBar();

    for (int i = 0; i < 60; ++i)
        buffer.append(QByteArray("boot ") + QByteArray::number(i) + "\r\n");
    frame(console);
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(console.isFollowing());
    QCOMPARE(console.visibleRows().last(), QString());

    // The user scrolls up to read: new output does not pull the view away.
    bar->setValue(3);
    QVERIFY(!console.isFollowing());
    QCOMPARE(console.visibleRows().first(), QStringLiteral("boot 3"));
    for (int i = 0; i < 20; ++i)
        buffer.append("more\r\n");
    frame(console);
    QCOMPARE(bar->value(), 3);
    QCOMPARE(console.visibleRows().first(), QStringLiteral("boot 3"));

    // Back at the end, the view follows again.
    bar->setValue(bar->maximum());
    QVERIFY(console.isFollowing());
    buffer.append("last\r\n");
    frame(console);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(console.visibleRows().at(console.visibleRows().size() - 2), QStringLiteral("last"));
}

void TestConsole::scrolledUpStaysOnItsTextWhileOldLinesGo()
{
    ConsoleBuffer buffer;
    buffer.setMaxLines(50);
    Console console;
    QVERIFY(showOn(console, buffer, {300, 120}));
    for (int i = 0; i < 49; ++i)
        buffer.append(QByteArray("boot ") + QByteArray::number(i) + "\r\n");
    frame(console);
    console.verticalScrollBar()->setValue(20);
    QCOMPARE(console.visibleRows().first(), QStringLiteral("boot 20"));

    // Ten lines more drop the ten oldest: the view stays on "boot 20".
    for (int i = 0; i < 10; ++i)
        buffer.append("more\r\n");
    frame(console);
    QCOMPARE(console.visibleRows().first(), QStringLiteral("boot 20"));
    QCOMPARE(console.verticalScrollBar()->value(), 10);

    // Once its text is gone, the view shows the oldest that is left.
    for (int i = 0; i < 30; ++i)
        buffer.append("more\r\n");
    frame(console);
    QCOMPARE(console.verticalScrollBar()->value(), 0);
    QCOMPARE(console.visibleRows().first(), buffer.row(0));
}

// The read cycle counts rows with the console hidden (the window's start state) as often as
// shown, with its scroll bar or without: the rows never change with the view.
void TestConsole::rowsAreTheSameHiddenOrShown_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrollBar");

    QTest::newRow("hidden") << false << 490 << false;
    QTest::newRow("hidden, short enough for a scroll bar") << false << 60 << true;
    QTest::newRow("shown without a scroll bar") << true << 490 << false;
    QTest::newRow("shown with a scroll bar") << true << 60 << true;
}

void TestConsole::rowsAreTheSameHiddenOrShown()
{
    QFETCH(bool, shown);
    QFETCH(int, height);
    QFETCH(bool, scrollBar);

    ConsoleBuffer buffer;
    Console console;
    console.setGeometry(0, 0, 600, height);
    console.setBuffer(&buffer);
    if (shown) {
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
    }
    const QByteArray record(55, 'R');
    const QByteArray bytes = "boot\r\n" + QByteArray(74, 'a') + "\r\n" + QByteArray(74, 'b') +
                             "\r\n" + record + "\r\nend\r\n";
    buffer.append(bytes);
    frame(console);
    QCoreApplication::processEvents();

    const int columns = ConsoleBuffer::kColumns;
    const QStringList rows{"boot",
                           QString(columns, 'a'),
                           QString(74 - columns, 'a'),
                           QString(columns, 'b'),
                           QString(74 - columns, 'b'),
                           QString::fromLatin1(record),
                           "end",
                           ""};
    QCOMPARE(console.columns(), columns);
    QCOMPARE(buffer.wrapColumns(), columns);
    QCOMPARE(bufferRows(buffer), rows);
    // A cycle keeps a store of its own fed with the same bytes: it counts the same rows.
    ConsoleBuffer cycleStore;
    cycleStore.append(bytes);
    QCOMPARE(bufferRows(cycleStore), rows);
    QCOMPARE(console.verticalScrollBar()->maximum() > 0, scrollBar);
    if (shown) {
        QCOMPARE(console.verticalScrollBar()->isVisible(), scrollBar);
        // What is painted is the newest rows, the same rows.
        QCOMPARE(console.visibleRows(), rows.mid(rows.size() - console.visibleRows().size()));
    }
}

// The fixed column count is what fits in the window's console (600 pixels wide) with a scroll
// bar's width reserved: a row never runs under the bar, and no more would fit.
void TestConsole::designWidthHoldsTheColumns()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    for (int i = 0; i < 80; ++i)
        buffer.append("boot\r\n");
    frame(console);
    QCoreApplication::processEvents(); // the bar is laid out after its range changed
    QVERIFY(console.verticalScrollBar()->isVisible());
    const qreal advance = QFontMetricsF(console.font()).horizontalAdvance(QLatin1Char('M'));
    const qreal room = console.viewport()->width() - 2 * 4;
    QVERIFY(ConsoleBuffer::kColumns * advance <= room);
    QVERIFY((ConsoleBuffer::kColumns + 1) * advance > room);
}

void TestConsole::looksLikeATerminal()
{
    Console console;
    QCOMPARE(console.palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(console.palette().color(QPalette::Text), QColor(0, 255, 14));
    QCOMPARE(console.font().family(), QStringLiteral("Courier"));
    QCOMPARE(console.font().pixelSize(), 13);
    QVERIFY(console.font().fixedPitch());
    QCOMPARE(console.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(console.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The user reads the console but cannot edit it: keys typed into it, pasting included,
// leave what it holds and shows as it was.
void TestConsole::typingChangesNothing()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    buffer.append("Pronta.\r\n");
    frame(console);
    console.setFocus();
    const QStringList shown = console.visibleRows();
    QCOMPARE(shown, QStringList({"Pronta.", ""}));

    QTest::keyClicks(&console, "abc");
    QTest::keyClick(&console, Qt::Key_Return);
    QTest::keyClick(&console, Qt::Key_Backspace);
    QTest::keyClick(&console, Qt::Key_Delete);
    QTest::keyClick(&console, Qt::Key_V, Qt::ControlModifier);
    frame(console);
    QCOMPARE(console.toPlainText(), QStringLiteral("Pronta.\n"));
    QCOMPARE(console.visibleRows(), shown);
}

void TestConsole::saveConsole_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("lines, CR LF and LF alike")
        << QByteArray("boot\r\nok\nfim\r\n") << QByteArray("boot\nok\nfim\n");
    QTest::newRow("last line without a break")
        << QByteArray("boot\r\nparcial") << QByteArray("boot\nparcial\n");
    QTest::newRow("accents in UTF-8") << QByteArray("R\xc3\xa1"
                                                    "dio\r\n")
                                      << QByteArray("R\xc3\xa1"
                                                    "dio\n");
    QTest::newRow("a long line stays one line") << QByteArray(100, 'x') + "\r\n"
                                                << QByteArray(100, 'x') + "\n";
    QTest::newRow("empty console") << QByteArray() << QByteArray();
}

void TestConsole::saveConsole()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("boot.txt"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older log, replaced\n");
    }

    ConsoleBuffer buffer;
    buffer.append(output);
    RecordingDialogs dialogs;
    dialogs.fileNames << path;
    Console console;
    console.setBuffer(&buffer);
    console.setDialogs(&dialogs);
    std::unique_ptr<QMenu> menu(console.createContextMenu());
    QAction *save = saveAction(*menu);
    QVERIFY(save);
    save->trigger();

    QCOMPARE(dialogs.fileDialogCalls, QStringList{"save|Salvar Console|Texto (*.txt)|txt"});
    QCOMPARE(dialogs.messages, QStringList());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), file);
}

void TestConsole::rightClickOffersSave()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                            console.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(console.viewport(), &click);
    auto *menu = console.findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(saveAction(*menu));
    QCOMPARE(menu->actions().size(), 1);
    menu->close();
}

void TestConsole::saveCancelledWritesNothing()
{
    QTemporaryDir dir;
    ConsoleBuffer buffer;
    buffer.append("boot\r\n");
    RecordingDialogs dialogs; // no file name: cancelled
    Console console;
    console.setBuffer(&buffer);
    console.setDialogs(&dialogs);
    console.saveToFile();
    QCOMPARE(dialogs.fileDialogCalls.size(), 1);
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestConsole::saveFailureNamesTheCause()
{
    QTemporaryDir dir;
    // A folder where a file is expected: nothing can be written there.
    const QString path = dir.filePath(QStringLiteral("pasta.txt"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta.txt")));
    ConsoleBuffer buffer;
    buffer.append("boot\r\n");
    RecordingDialogs dialogs;
    dialogs.fileNames << path;
    Console console;
    console.setBuffer(&buffer);
    console.setDialogs(&dialogs);
    console.saveToFile();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages.first().contains(path), qPrintable(dialogs.messages.first()));
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
