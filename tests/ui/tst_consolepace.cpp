// The console's pace, against the clock: the first arrival after a quiet spell is shown with
// it, later ones at most once a frame. It measures time, so it runs alone and only in the
// normal build; the console's other tests are in tst_console.

#include "console.h"
#include "consolebuffer.h"

#include <QScrollBar>
#include <QTest>
#include <QTimer>

using colvetra::Console;
using colvetra::ConsoleBuffer;

class TestConsolePace : public QObject {
    Q_OBJECT
private slots:
    void arrivalsWaitForThePace();
};

// The first arrival after a quiet spell is shown with it; arrivals within the pace only mark
// the view stale, and one update brings it up to date with all of them: a later arrival's,
// or the frame timer's once output stops.
void TestConsolePace::arrivalsWaitForThePace()
{
    ConsoleBuffer buffer;
    Console console;
    console.setBuffer(&buffer);
    console.resize(600, 490);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    auto *timer = console.findChild<QTimer *>(QStringLiteral("consoleFrame"));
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

QTEST_MAIN(TestConsolePace)
#include "tst_consolepace.moc"
