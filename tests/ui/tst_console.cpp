// The console widget as a view of the console buffer: arrivals are added at the end, the view
// follows them unless the user scrolled up, and the buffer counts rows as they are shown.

#include "console.h"
#include "consolebuffer.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using colvetra::Console;
using colvetra::ConsoleBuffer;

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void showsTheBufferText_data();
    void showsTheBufferText();
    void appendAddsAtTheEndOnly();
    void clearedAndTrimmed();
    void followsTheEndUnlessScrolledUp();
    void rowsWrapWhereTheBufferCountsThem();
    void hiddenConsoleCountsLikeShownOne();
    void looksLikeATerminal();
};

namespace {
QString shown(const ConsoleBuffer &buffer)
{
    return buffer.text().replace("\r\n", "\n");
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
    console.setBuffer(&buffer);
    for (const QByteArray &bytes : arrivals)
        buffer.append(bytes);
    QCOMPARE(console.toPlainText(), expected);
    QCOMPARE(console.toPlainText(), shown(buffer));
}

void TestConsole::appendAddsAtTheEndOnly()
{
    ConsoleBuffer buffer;
    Console console;
    console.setBuffer(&buffer);
    buffer.append("first line\r\nsecond");
    QSignalSpy changes(console.document(), &QTextDocument::contentsChange);
    const int before = console.document()->characterCount() - 1;
    buffer.append(" part\r\nthird");
    QVERIFY(!changes.isEmpty());
    for (const QList<QVariant> &change : changes) {
        QVERIFY2(change.at(0).toInt() >= before, "text before the end was touched");
        QCOMPARE(change.at(1).toInt(), 0); // nothing removed
    }
    QCOMPARE(console.toPlainText(), QStringLiteral("first line\nsecond part\nthird"));
}

void TestConsole::clearedAndTrimmed()
{
    ConsoleBuffer buffer;
    buffer.append("kept from before\r\n");
    Console console;
    console.setBuffer(&buffer);
    QCOMPARE(console.toPlainText(), QStringLiteral("kept from before\n"));

    buffer.clear();
    QCOMPARE(console.toPlainText(), QString());
    buffer.setText("a\r\nb");
    QCOMPARE(console.toPlainText(), QStringLiteral("a\nb"));

    buffer.clear();
    buffer.setMaxLines(3);
    for (int i = 0; i < 8; ++i)
        buffer.append(QByteArray("line ") + QByteArray::number(i) + "\r\n");
    buffer.append("partial");
    QCOMPARE(console.toPlainText(), shown(buffer));
    QVERIFY(!console.toPlainText().contains("line 0"));
    QVERIFY(console.toPlainText().endsWith("line 7\npartial"));
}

void TestConsole::followsTheEndUnlessScrolledUp()
{
    ConsoleBuffer buffer;
    Console console;
    console.setBuffer(&buffer);
    console.resize(300, 120);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QScrollBar *bar = console.verticalScrollBar();

    for (int i = 0; i < 60; ++i)
        buffer.append(QByteArray("boot ") + QByteArray::number(i) + "\r\n");
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // The user scrolls up to read: new output does not pull the view away.
    bar->setValue(3);
    for (int i = 0; i < 20; ++i)
        buffer.append("more\r\n");
    QCOMPARE(bar->value(), 3);

    // Back at the end, the view follows again.
    bar->setValue(bar->maximum());
    buffer.append("last\r\n");
    QCOMPARE(bar->value(), bar->maximum());
}

void TestConsole::rowsWrapWhereTheBufferCountsThem()
{
    ConsoleBuffer buffer;
    Console console;
    console.setBuffer(&buffer);
    console.resize(200, 300);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));

    const int columns = console.columns();
    QVERIFY(columns > 5);
    QCOMPARE(buffer.wrapColumns(), columns);

    // A line of exactly one row's characters, then one a character longer.
    buffer.append(QByteArray(columns, 'M') + "\r\n" + QByteArray(columns + 1, 'M') + "\r\nend");
    QCoreApplication::processEvents();
    QTextBlock block = console.document()->firstBlock();
    QCOMPARE(block.layout()->lineCount(), 1);
    QCOMPARE(block.next().layout()->lineCount(), 2);
    // The buffer sees the same rows: the full row, the wrapped one in two, then "end".
    QCOMPARE(buffer.row(0).size(), columns);
    QCOMPARE(buffer.row(1).size(), columns);
    QCOMPARE(buffer.row(2), QStringLiteral("M"));
    QCOMPARE(buffer.row(3), QStringLiteral("end"));

    // Narrower console, fewer columns, and the buffer is told.
    console.resize(150, 300);
    QCoreApplication::processEvents();
    QVERIFY(console.columns() < columns);
    QCOMPARE(buffer.wrapColumns(), console.columns());
}

void TestConsole::hiddenConsoleCountsLikeShownOne()
{
    // The read cycle runs with the console hidden as often as shown.
    // The window's console gets its size from the layout before it is given its buffer.
    ConsoleBuffer buffer;
    Console console;
    console.setGeometry(0, 0, 600, 490);
    console.setBuffer(&buffer);
    const int hidden = console.columns();
    QCOMPARE(buffer.wrapColumns(), hidden);
    // A few boot lines, far from filling it: no scroll bar takes any width.
    for (int i = 0; i < 8; ++i)
        buffer.append("boot line\r\n");
    QCOMPARE(console.columns(), hidden);
    QCOMPARE(buffer.wrapColumns(), hidden);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QCOMPARE(console.columns(), hidden);

    // Output longer than the console: the scroll bar takes its width, hidden or shown.
    console.hide();
    for (int i = 0; i < 80; ++i)
        buffer.append("more boot output\r\n");
    QCoreApplication::processEvents(); // the scroll bar comes after the text, queued
    const int hiddenWithBar = console.columns();
    QVERIFY(hiddenWithBar < hidden);
    QCOMPARE(buffer.wrapColumns(), hiddenWithBar);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    QCOMPARE(console.columns(), hiddenWithBar);
}

void TestConsole::looksLikeATerminal()
{
    Console console;
    QVERIFY(console.isReadOnly());
    QCOMPARE(console.palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(console.palette().color(QPalette::Text), QColor(0, 255, 14));
    QCOMPARE(console.font().family(), QStringLiteral("Courier"));
    QCOMPARE(console.font().pixelSize(), 13);
    QVERIFY(console.font().fixedPitch());
    QCOMPARE(console.wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(console.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
