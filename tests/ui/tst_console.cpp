// The console widget as a view of the console buffer: it paints the buffer's rows, follows the
// output unless the user scrolled up, wraps at the buffer's fixed column count whether hidden
// or shown, and saves what it holds. Its pace against the clock is tst_consolepace's.

#include "console.h"
#include "consolebuffer.h"
#include "findbar.h"
#include "linestamp.h"
#include "record.h"
#include "recordingdialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using colvetra::Console;
using colvetra::ConsoleBuffer;

// Drives a Console over a ConsoleBuffer with Qt Test and compares what the widget gives back
// (rows, plain text, selection, clipboard, saved file) with the bytes put in. Tests append to the
// buffer, then call frame() or refresh() themselves instead of waiting for the widget's timers. A
// slot with a partner ending in _data runs once for each row of that table. Tests build their own
// buffer and console, the buffer first, so that it outlives the console that was given its
// address. Positions are a line and a column, with lines counted from the first one received, so a
// position keeps naming the same text after older lines are dropped.
class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void showsTheBufferText_data();
    void showsTheBufferText();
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
    void mouseSelectionWhileOutputStreams();
    void wordLineAndAll_data();
    void wordLineAndAll();
    void selectionShrinksWhenItsTextIsDropped();
    void selectingWhileScrolledUpKeepsTheView();
    void findNextAndPrevious();
    void findingScrollsAndStopsFollowing();
    void stampsShownBeforeEachLine();
    void saveConsoleWithStamps();
};

namespace {

// Walks from row 0 until rowExists() says no, so it reads the whole store and not just the part on
// view. It needs no console, which lets it read a store that was never given to one.
QStringList bufferRows(const ConsoleBuffer &buffer)
{
    QStringList rows;
    for (int i = 0; buffer.rowExists(i); ++i)
        rows << buffer.row(i);
    return rows;
}

// The timer is private to the console and is reached by its object name; renaming it there makes
// this return null.
QTimer *frameOf(Console &console)
{
    return console.findChild<QTimer *>(QStringLiteral("consoleFrame"));
}

// What the frame timer does when it fires, and the scroll bar's timer after it.
void frame(Console &console)
{
    QTimer *timer = frameOf(console);
    QVERIFY(timer);
    // An inactive timer means nothing is waiting to be shown. Calling refresh() regardless would
    // hide an arrival that neither updated the view nor started the timer.
    if (timer->isActive())
        console.refresh();
    // Looked at only after refresh(), so that a scroll bar update left pending by it is run in the
    // same frame.
    auto *bar = console.findChild<QTimer *>(QStringLiteral("consoleScrollBar"));
    QVERIFY(bar);
    if (bar->isActive())
        console.refreshScrollBar();
}

// The console on the buffer, shown at the size given; false if the window never showed.
bool showOn(Console &console, ConsoleBuffer &buffer, QSize size)
{
    // Set before the window shows, so text already in the buffer is there from the first paint.
    // The console gets a pointer: the buffer must live at least as long.
    console.setBuffer(&buffer);
    console.resize(size);
    console.show();
    return QTest::qWaitForWindowExposed(&console);
}

using Position = Console::Position;

// The middle of the character cell at a place in the text.
QPoint cellAt(const Console &console, Position position)
{
    // Asked anew for each use: when lines are dropped or the view scrolls, the same place in the
    // text lies at another pixel.
    const QPoint corner = console.pointOf(position);
    const QFontMetrics metrics = console.fontMetrics();
    // A quarter of the width across and half the height down. Staying left of the cell's centre
    // makes the point resolve to this column even if a click goes to the nearest gap between
    // characters.
    return corner + QPoint(metrics.horizontalAdvance(QLatin1Char('M')) / 4, metrics.height() / 2);
}

QLineEdit *findTerm(Console &console)
{
    return console.findChild<QLineEdit *>(QStringLiteral("findTerm"));
}

// Matches the exact label, dots included, and gives null when no entry has it, so callers verify
// the result before they trigger it.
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
    // The pair is cut between two arrivals: the buffer has to remember the CR, or the LF that
    // opens the next one would add an empty row between "boot" and "ok".
    QTest::newRow("CR LF split across arrivals")
        << QList<QByteArray>{"boot\r", "\nok"} << "boot\nok";
    QTest::newRow("bytes that are not UTF-8") << QList<QByteArray>{"x\xff y"} << "x? y";
    // The cut also ends the escape: 'd' is a hex digit, so "\xa1dio" in one literal would read it
    // as part of the number.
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
    // Holds because the samples are all shorter than a row: each line is exactly one row, so
    // splitting the text at its breaks gives the rows.
    QCOMPARE(console.visibleRows(), expected.split('\n'));
}

void TestConsole::clearedAndTrimmed()
{
    ConsoleBuffer buffer;
    buffer.append("kept from before\r\n");
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    // A closing line break opens a new, still empty line, which counts as a row. That is why so
    // many expected lists here end in an empty string.
    QCOMPARE(console.visibleRows(), (QStringList{"kept from before", ""}));

    buffer.clear();
    frame(console);
    // A cleared buffer still has one empty row, not zero.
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
    // Small enough that 61 short rows cannot fit, which gives the scroll bar a range. The width
    // does not matter to the rows, since wrapping goes by the fixed column count.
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
    // Moving the bar off its maximum is all it takes to stop following; no frame has to pass
    // first. The bar counts in rows, and with one row per line value 3 puts "boot 3" on top.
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
    // The last row is the empty one after the break, so the newest text is one above it.
    QCOMPARE(console.visibleRows().at(console.visibleRows().size() - 2), QStringLiteral("last"));
}

void TestConsole::scrolledUpStaysOnItsTextWhileOldLinesGo()
{
    ConsoleBuffer buffer;
    // 49 lines and the open one after them make exactly 50, so nothing has been dropped when the
    // view is scrolled to row 20.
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
    // The value falls from 20 to 10 because ten rows went from above the view. Leaving it at 20
    // would show "boot 30" instead.
    QCOMPARE(console.verticalScrollBar()->value(), 10);

    // Once its text is gone, the view shows the oldest that is left.
    for (int i = 0; i < 30; ++i)
        buffer.append("more\r\n");
    frame(console);
    // Now 40 lines have been dropped in all, "boot 20" among them. The value stops at 0 rather
    // than going below, with "boot 40" as the oldest row.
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

    // The text below makes 8 rows: 490 pixels hold them all, 60 do not.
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
    // A record of full length has to fit on a single row; the expected list has it unbroken.
    const QByteArray record(colvetra::record::kLength, 'R');
    // 74 characters are one more than the 73 columns, so each of these lines wraps and leaves a
    // single character on its second row. That catches a count that is off by one in either
    // direction.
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
    // No console is attached to this store, so its rows come from the buffer's own default
    // wrapping alone.
    cycleStore.append(bytes);
    QCOMPARE(bufferRows(cycleStore), rows);
    // The range is checked hidden as well as shown: it has to follow the row count even when no
    // bar is on screen.
    QCOMPARE(console.verticalScrollBar()->maximum() > 0, scrollBar);
    // Qt reports a child of a hidden window as not visible whatever its state, so the bar's
    // visibility means something only when the console is shown.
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
    // 81 rows are more than 490 pixels can hold, which forces the bar to appear and take its width
    // from the viewport.
    for (int i = 0; i < 80; ++i)
        buffer.append("boot\r\n");
    frame(console);
    QCoreApplication::processEvents(); // the bar is laid out after its range changed
    QVERIFY(console.verticalScrollBar()->isVisible());
    // Measured in fractions of a pixel: rounding to whole ones would repeat the error for each
    // column. An error of 0.2 over 73 columns is already 14.6 pixels, more than a character.
    const qreal advance = QFontMetricsF(console.font()).horizontalAdvance(QLatin1Char('M'));
    const qreal room = console.viewport()->width() - 2 * 4;
    // The two checks together pin the constant to one value: this one fails if it is too large,
    // the next if it is too small. A change of font, margin or window width has to come with a new
    // column count.
    QVERIFY(ConsoleBuffer::kColumns * advance <= room);
    QVERIFY((ConsoleBuffer::kColumns + 1) * advance > room);
}

void TestConsole::looksLikeATerminal()
{
    Console console;
    QCOMPARE(console.viewport()->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(console.viewport()->palette().color(QPalette::Text), QColor(0, 255, 14));
    // family() gives the name that was asked for, not the font the system found, so this passes on
    // a machine without Courier.
    QCOMPARE(console.font().family(), QStringLiteral("Courier"));
    QCOMPARE(console.font().pixelSize(), 13);
    QVERIFY(console.font().fixedPitch());
    QCOMPARE(console.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Rows are broken at the column count, so there is nothing to scroll to sideways.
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
    // Taken before the keys, to compare the rows afterwards with what was really on view and not
    // only with the buffer's text.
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
    // The file ends its last line even if the console has not received the break yet.
    QTest::newRow("last line without a break")
        << QByteArray("boot\r\nparcial") << QByteArray("boot\nparcial\n");
    // Split after \xa1 because the 'd' that follows is a hex digit and would be read into the
    // escape.
    QTest::newRow("accents in UTF-8") << QByteArray("R\xc3\xa1"
                                                    "dio\r\n")
                                      << QByteArray("R\xc3\xa1"
                                                    "dio\n");
    // 100 characters take two rows on screen. Saving goes by lines, so the wrap must not reach the
    // file.
    QTest::newRow("a long line stays one line") << QByteArray(100, 'x') + "\r\n"
                                                << QByteArray(100, 'x') + "\n";
    // No text gives an empty file, not one with a lone line break.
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
        // The old file is longer than several of the outputs: 23 bytes against 12 for the first
        // row. Writing over it without truncating would leave its tail behind. The braces close it
        // before the console saves.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older log, replaced\n");
    }

    ConsoleBuffer buffer;
    buffer.append(output);
    RecordingDialogs dialogs;
    // The names queued here are the answers the file dialog will give; with none queued it counts
    // as cancelled.
    dialogs.fileNames << path;
    Console console;
    console.setBuffer(&buffer);
    console.setDialogs(&dialogs);
    // The caller owns the menu that createContextMenu() returns.
    std::unique_ptr<QMenu> menu(console.createContextMenu());
    QAction *save = saveAction(*menu);
    QVERIFY(save);
    save->trigger();

    // One dialog and no message: a save that works is silent.
    QCOMPARE(dialogs.fileDialogCalls, QStringList{"save|Salvar Console|Texto (*.txt)|txt"});
    QCOMPARE(dialogs.messages, QStringList());
    QFile saved(path);
    // Opened without text mode, so the bytes are compared as they are and a CR LF in the file
    // would show.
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
    // sendEvent() returns only when the handler has. The menu therefore has to open without
    // blocking, or the checks below would wait for someone to close it.
    QApplication::sendEvent(console.viewport(), &click);
    // Found as a child of the console, which makes this menu itself, unlike the ones other tests
    // create and own.
    auto *menu = console.findChild<QMenu *>();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(saveAction(*menu));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    // Compares the whole list, so a new, renamed or moved entry has to be entered here too.
    QCOMPARE(texts,
             QStringList({"Copiar", "Salvar Console...", "Localizar...", "Mostrar Horário"}));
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
    // Cancelling is not an error, so the user is told nothing.
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestConsole::saveFailureNamesTheCause()
{
    QTemporaryDir dir;
    // A folder where a file is expected: nothing can be written there.
    const QString path = dir.filePath(QStringLiteral("pasta.txt"));
    // A folder with the file's name makes the save fail whatever rights the tests run with; taking
    // away write permission would not stop an administrator.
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
    // The failed save must leave what stands at the path as it was.
    QVERIFY(QFileInfo(path).isDir());
}

// A selection dragged with the mouse while output comes in and the oldest lines go stays on
// its text; Ctrl+C puts that text on the clipboard, rows wrapped by the console joined back
// into their lines.
void TestConsole::mouseSelectionWhileOutputStreams()
{
    ConsoleBuffer buffer;
    // Room for 11 whole lines and the open one. The ten lines added first fit, and the drops begin
    // during the drag.
    buffer.setMaxLines(12);
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    QStringList lines;
    const auto addLine = [&] {
        const QString line = QStringLiteral("linha %1 ").arg(lines.size()) +
                             QString(70 + lines.size(), QLatin1Char('a' + lines.size() % 26));
        lines << line;
        buffer.append(line.toUtf8() + "\r\n");
    };
    for (int i = 0; i < 10; ++i)
        addLine();
    console.refresh();
    QWidget *view = console.viewport();

    QTest::mousePress(view, Qt::LeftButton, {}, cellAt(console, {3, 4}));
    addLine();
    addLine(); // the oldest line goes, every row moves up
    console.refresh();
    QTest::mouseMove(view, cellAt(console, {5, 20}));
    addLine();
    console.refresh();
    QTest::mouseMove(view, cellAt(console, {6, 75})); // on the second row of line 6
    addLine();
    console.refresh();
    QTest::mouseRelease(view, Qt::LeftButton, {}, cellAt(console, {6, 75}));
    // Emptied first, so that the text found afterwards can only come from Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&console, Qt::Key_C, Qt::ControlModifier);

    const QString expected =
        lines.at(3).mid(4) + '\n' + lines.at(4) + '\n' + lines.at(5) + '\n' + lines.at(6).left(75);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The same as the console holds for that span.
    const QStringList held = console.toPlainText().split('\n');
    const int first = int(buffer.firstLine());
    QCOMPARE(expected, held.at(3 - first).mid(4) + '\n' + held.at(4 - first) + '\n' +
                           held.at(5 - first) + '\n' + held.at(6 - first).left(75));
}

void TestConsole::wordLineAndAll_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("selected");

    QTest::newRow("double-click a word") << "double"
                                         << "PY2ABC";
    // A line taken whole brings its break along, unlike the word.
    QTest::newRow("triple-click its line") << "triple"
                                           << "id=x PY2ABC on\n";
    QTest::newRow("Shift+click extends") << "shift"
                                         << "PY2ABC on\nfim";
    QTest::newRow("Ctrl+A takes everything") << "all"
                                             << "boot\nid=x PY2ABC on\nfim";
}

void TestConsole::wordLineAndAll()
{
    QFETCH(QString, gesture);
    QFETCH(QString, selected);
    ConsoleBuffer buffer;
    buffer.append("boot\r\nid=x PY2ABC on\r\nfim");
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    console.refresh();
    QWidget *view = console.viewport();
    // In "id=x PY2ABC on" the word covers columns 5 to 10; column 7 is inside it, so the selection
    // has to grow both ways.
    const QPoint word = cellAt(console, {1, 7});
    if (gesture == QLatin1String("double") || gesture == QLatin1String("triple")) {
        // A third click at the same place, soon after the double one, is what makes it triple; it
        // has to follow at once.
        QTest::mouseDClick(view, Qt::LeftButton, {}, word);
        if (gesture == QLatin1String("triple"))
            QTest::mouseClick(view, Qt::LeftButton, {}, word);
    } else if (gesture == QLatin1String("shift")) {
        // The plain click sets the anchor just before the "P". The Shift+click then moves only the
        // other end, to column 3 of "fim", which is after its last letter.
        QTest::mouseClick(view, Qt::LeftButton, {}, cellAt(console, {1, 5}));
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, cellAt(console, {2, 3}));
    } else {
        QTest::keyClick(&console, Qt::Key_A, Qt::ControlModifier);
    }
    QCOMPARE(console.selectedText(), selected);
    // Made after the selection, since its copy entry is expected to be enabled.
    std::unique_ptr<QMenu> menu(console.createContextMenu());
    QAction *copy = menu->findChild<QAction *>(QStringLiteral("copiarConsole"));
    QVERIFY(copy && copy->isEnabled());
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
}

void TestConsole::selectionShrinksWhenItsTextIsDropped()
{
    ConsoleBuffer buffer;
    buffer.setMaxLines(4);
    buffer.append("l0\nl1\nl2\n");
    Console console;
    console.setBuffer(&buffer);
    console.select({1, 1}, {2, 2});
    QCOMPARE(console.selectedText(), QStringLiteral("1\nl2"));
    buffer.append("l3\n"); // drops l0
    console.refresh();
    // The line dropped was before the selection, so nothing changes: its ends name lines by
    // number, not by their place in the buffer.
    QCOMPARE(console.selectedText(), QStringLiteral("1\nl2"));
    buffer.append("l4\n"); // drops l1: what is left of the selection stays
    console.refresh();
    QCOMPARE(console.selectedText(), QStringLiteral("l2"));
    buffer.append("l5\nl6\n"); // drops l2: nothing is left
    console.refresh();
    // Both ends are now on dropped lines. The selection has to vanish rather than slide onto "l4",
    // the new oldest line.
    QVERIFY(!console.hasSelection());
    QCOMPARE(console.selectedText(), QString());
}

void TestConsole::selectingWhileScrolledUpKeepsTheView()
{
    ConsoleBuffer buffer;
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    for (int i = 0; i < 100; ++i)
        buffer.append(QByteArray("linha ") + QByteArray::number(i) + "\r\n");
    console.refresh();
    // The bar needs its new range before it is moved: a QScrollBar clamps setValue() to its
    // maximum, and row 10 could be out of reach.
    console.refreshScrollBar();
    console.verticalScrollBar()->setValue(10);
    const QStringList shown = console.visibleRows();
    QTest::mousePress(console.viewport(), Qt::LeftButton, {}, cellAt(console, {12, 0}));
    buffer.append("mais\r\n");
    console.refresh();
    QTest::mouseMove(console.viewport(), cellAt(console, {14, 3}));
    QTest::mouseRelease(console.viewport(), Qt::LeftButton, {}, cellAt(console, {14, 3}));
    buffer.append("e mais\r\n");
    console.refresh();
    QCOMPARE(console.selectedText(), QStringLiteral("linha 12\nlinha 13\nlin"));
    QVERIFY(!console.isFollowing());
    // Neither the drag nor the output may move the view, so the rows equal those taken before the
    // press.
    QCOMPARE(console.visibleRows(), shown);
}

// Ctrl+F opens the find bar; typing finds, F3 and Enter go on, Shift with them goes back,
// round the ends; "n de m" says where; Esc closes.
void TestConsole::findNextAndPrevious()
{
    ConsoleBuffer buffer;
    // "cor" is found at 1:0, 3:0 and 4:4 while case is ignored, which is how the bar starts.
    buffer.append("boot\r\nCOR on\r\nx\r\ncor off\r\nfim cor\r\n");
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    console.setFocus();
    QTest::keyClick(&console, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(console.findBar()->isVisible());
    QLineEdit *term = findTerm(console);
    // The field must have taken the focus on opening, so that the user can type at once.
    QVERIFY(term && term->hasFocus());
    QTest::keyClicks(term, "cor");
    // Puts the place of the match and the status text in one string, so the two cannot drift apart
    // unnoticed.
    const auto at = [&] {
        return QStringLiteral("%1:%2 %3")
            .arg(console.currentMatch().line)
            .arg(console.currentMatch().column)
            .arg(console.findBar()->status());
    };
    QCOMPARE(at(), QStringLiteral("1:0 1 de 3"));
    QTest::keyClick(term, Qt::Key_F3);
    QCOMPARE(at(), QStringLiteral("3:0 2 de 3"));
    QTest::keyClick(term, Qt::Key_Return);
    QCOMPARE(at(), QStringLiteral("4:4 3 de 3"));
    // From the last match the search goes round to the first, and the step after this goes back
    // round the other way.
    QTest::keyClick(term, Qt::Key_F3);
    QCOMPARE(at(), QStringLiteral("1:0 1 de 3"));
    QTest::keyClick(term, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(at(), QStringLiteral("4:4 3 de 3"));
    QTest::keyClick(term, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(at(), QStringLiteral("3:0 2 de 3"));
    console.findBar()->findChild<QCheckBox *>(QStringLiteral("findCase"))->setChecked(true);
    QCOMPARE(console.search().count(), 2);
    QTest::keyClick(term, Qt::Key_Escape);
    QVERIFY(!console.findBar()->isVisible());
}

void TestConsole::findingScrollsAndStopsFollowing()
{
    ConsoleBuffer buffer;
    for (int i = 0; i < 200; ++i)
        buffer.append(QByteArray("linha ") + QByteArray::number(i) + "\r\n");
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    console.refresh();
    QVERIFY(console.isFollowing());
    console.openFind();
    // setText() emits textChanged but not textEdited, so this stands in for typing only while the
    // search listens to the former. "linha 42" occurs once among the 200 lines, since "linha 142"
    // does not contain it.
    findTerm(console)->setText(QStringLiteral("linha 42"));
    QVERIFY(!console.isFollowing());
    QVERIFY(console.visibleRows().contains(QStringLiteral("linha 42")));
    buffer.append("linha 42 de novo\r\n");
    console.refresh();
    // The new match comes in at the end but must not pull the view there: only the count changes,
    // from one to two.
    QVERIFY(console.visibleRows().contains(QStringLiteral("linha 42")));
    QCOMPARE(console.findBar()->status(), QStringLiteral("1 de 2")); // counted as it came
    // The End key does what dragging the bar to its maximum does: it takes the view to the end and
    // resumes following.
    QTest::keyClick(&console, Qt::Key_End);
    QVERIFY(console.isFollowing());
    QVERIFY(console.visibleRows().contains(QStringLiteral("linha 42 de novo")));
}

// Shown, the stamps come before each line's first row; the text wraps at 60 characters so
// the rows stay 73 wide, and only this console's store wraps narrower.
void TestConsole::stampsShownBeforeEachLine()
{
    // Built from local time, so the expected stamp is the same in whatever time zone the tests
    // run.
    const qint64 t1 = QDateTime(QDate(2026, 1, 2), QTime(14, 25, 1, 123)).toMSecsSinceEpoch();
    ConsoleBuffer buffer;
    ConsoleBuffer cycleStore;
    // 70 characters fit in one row of 73 but not in the 60 left beside a stamp, so the row count
    // tells which width was used.
    const QByteArray line = QByteArray(70, 'x') + "\r\n";
    buffer.append(line, t1);
    cycleStore.append(line, t1);
    Console console;
    QVERIFY(showOn(console, buffer, {600, 490}));
    std::unique_ptr<QMenu> menu(console.createContextMenu());
    QAction *stamps = menu->findChild<QAction *>(QStringLiteral("mostrarHorario"));
    QVERIFY(stamps && stamps->isCheckable());
    stamps->trigger();
    QVERIFY(console.stampsShown());
    console.refresh();
    // The stamp and its space take 13 characters: 13 + 60 = 73 on the first row, then 13 blanks
    // and the other 10. The open last line has no text yet, so it gets blanks and no stamp.
    QCOMPARE(console.visibleRows(),
             QStringList({"14:25:01.123 " + QString(60, 'x'), QString(13, ' ') + QString(10, 'x'),
                          QString(13, ' ')}));
    QCOMPARE(console.columns(), ConsoleBuffer::kColumns);
    // Still one row for the 70 characters and one for the empty line after them: showing stamps in
    // a console leaves other stores alone.
    QCOMPARE(cycleStore.rowCount(), 2);
    QCOMPARE(console.toPlainText(), QString(70, 'x') + '\n'); // the text holds no stamp
}

void TestConsole::saveConsoleWithStamps()
{
    const qint64 t1 = QDateTime(QDate(2026, 1, 2), QTime(9, 0, 0, 5)).toMSecsSinceEpoch();
    // A second and a half later: 09:00:00.005 becomes 09:00:01.505.
    const qint64 t2 = t1 + 1500;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("boot.txt"));
    ConsoleBuffer buffer;
    buffer.append("boot\r\n", t1);
    // One arrival that holds a whole line and the start of another: both take its time, t2.
    buffer.append("ok\r\nparcial", t2);
    RecordingDialogs dialogs;
    dialogs.fileNames << path;
    Console console;
    console.setBuffer(&buffer);
    console.setDialogs(&dialogs);
    // Saving and copying both go by this setting; without it the same calls give the text alone.
    console.setStampsShown(true);
    console.saveToFile();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             QByteArray("09:00:00.005 boot\n09:00:01.505 ok\n09:00:01.505 parcial\n"));
    // Unlike the file, the selection adds no break after the unfinished last line.
    console.selectAll();
    QCOMPARE(console.selectedText(),
             QStringLiteral("09:00:00.005 boot\n09:00:01.505 ok\n09:00:01.505 parcial"));
}

// Supplies main() with the application object that widgets need, and runs the private slots as
// tests. The .moc include below is required because a class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"
