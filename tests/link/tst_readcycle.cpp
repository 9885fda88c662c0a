/*
 * Starts the cycle that resets a board over a serial port and looks for its record in what the
 * board prints, using the fake ports and fake board of the link harness. Most tests hand bytes to
 * port1, fire the "connect" tick by hand, then compare the events, the calls on the port and the
 * activities reported. The bytes have to be there before the tick that is meant to see them. With
 * the standard timing, a good record on lines two to five ends the cycle with "read:", and
 * otherwise the fifth tick ends it with "failed:".
 */
#include "configfile.h"
#include "consolebuffer.h"
#include "linkharness.h"
#include "readcycle.h"
#include "record.h"
#include "testdata.h"

#include <QSignalSpy>
#include <QTest>

using namespace colvetra;

namespace {

// A line that is no record. Put first, it moves the record after it to line two, the earliest line
// on which a record counts.
const QByteArray kBoot = "Colvetra controladora v2.1 pronta";
const QString kDevice = QStringLiteral("ttyUSB7");
// Events are compared as text, with the kind and a colon before the message. This one ends with
// the port's name, so it has to change together with kDevice.
const QString kGiveUp =
    QStringLiteral("failed:Sem comunicação com a controladora nesta porta serial!\nVerifique as "
                   "conexões usb/serial, verifique se ela está ligada e verifique se a porta de "
                   "conexão é a correta.\n\nPorta Utilizada: ttyUSB7");

QByteArray otherRecord()
{
    return testData(QStringLiteral("other.record"));
}

// The record with "9X" for its TOT: a row of the record's length that does not convert.
QByteArray badRecord()
{
    // Three bytes replace three at offset 35, so "180" becomes "9X0" and the row keeps its length.
    // A shorter row would be passed over as no record and would not reach the conversion that is
    // meant to fail.
    QByteArray r = otherRecord();
    return r.replace(35, 3, "9X0");
}

// A link whose board prints only what the test hands it.
struct Reader : LinkHarness {
    // The reset pulse gets no answer from this board, so the output a cycle sees is what the test
    // gives to receive().
    Reader() { board.bootsOnReset = false; }
};

} // namespace

class TestReadCycle : public QObject {
    Q_OBJECT
private slots:
    void startResetsTheBoard();
    void openFailureLeavesTheLinkIdle();
    void ticks_data();
    void ticks();
    void onlyItsOwnPortCounts_data();
    void onlyItsOwnPortCounts();
    void silentBoardHint_data();
    void silentBoardHint();
    void unplugEndsTheCycle();
    void failureOfTheIdlePortIsReported();
    void opensInTheBackground();
    void linesLowBeforeThePulse_data();
    void linesLowBeforeThePulse();
    void appliesWithinTwoTicksOfRealTime();
    void runsOnTheTimingsGiven_data();
    void runsOnTheTimingsGiven();
};

void TestReadCycle::startResetsTheBoard()
{
    Reader h;
    h.link->console()->append("old output\r\n");
    h.link->startRead(kDevice);

    QCOMPARE(h.port1->device(), kDevice);
    // The first dtr0 and rts0 bring both lines down after the open; the four calls that follow are
    // the pulse itself. The console is emptied too, so older output does not mix with the board's.
    QCOMPARE(h.port1->log(), (QStringList{"open", "dtr0", "rts0", "dtr1", "rts1", "dtr0", "rts0"}));
    QCOMPARE(h.link->console()->text(), QString());
    ReadCycle *cycle = h.link->readCycle();
    QVERIFY(cycle->connectClock()->isActive());
    QCOMPARE(cycle->connectClock()->interval(), 1000);
    QCOMPARE(cycle->connectClock()->objectName(), QStringLiteral("connect"));
    QCOMPARE(cycle->phase(), ReadCycle::Phase::Waiting);
    QCOMPARE(h.activities, QList<BoardLink::Activity>{BoardLink::Activity::Reading});
    QCOMPARE(cycle->ticks(), 0);

    // Both calls are ignored while a read is running: they throw nothing and do not open the port
    // again.
    h.link->startWrite(kDevice); // a second cycle cannot start meanwhile
    h.link->startRead(kDevice);
    QCOMPARE(h.port1->count("open"), 1);
}

void TestReadCycle::openFailureLeavesTheLinkIdle()
{
    // An open that fails at once reaches the caller of startRead() as an exception and is not
    // reported as an event. By then the link has to be idle again, with its clock stopped, so that
    // another start is possible.
    Reader h;
    h.port1->setOpenError(QStringLiteral("Could not open device /dev/ttyUSB7\nbusy"));
    try {
        h.link->startRead(kDevice);
        QFAIL("the open error did not reach the caller");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Could not open device /dev/ttyUSB7\nbusy"));
    }
    QVERIFY(h.activities.isEmpty());
    QVERIFY(!h.link->isBusy());
    QVERIFY(!h.link->readCycle()->connectClock()->isActive());
    QVERIFY(h.port1->log().isEmpty());   // no reset pulse on a port that is not open
    h.link->readCycle()->connectTimer(); // a tick of an idle cycle does nothing
    QCOMPARE(h.link->readCycle()->ticks(), 0);
}

using Arrivals = QList<QByteArray>;

void TestReadCycle::ticks_data()
{
    // arrivals[i] reaches the port before tick i + 1.
    QTest::addColumn<Arrivals>("arrivals");
    // The rows probe both edges of the window: a record on line five is read, one on line one or
    // six is not. They also probe the last tick, which looks at the output before it gives up, so
    // a record that arrives just ahead of tick five is still read.
    QTest::addColumn<int>("endTick");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("consoleAfter"); // null: the board's output, unchanged

    const QByteArray boot = kBoot + "\r\n";
    const QByteArray r = otherRecord();
    const QByteArray other = testData(QStringLiteral("default.record"));
    const QString read = QStringLiteral("read:") + QString::fromLatin1(r);
    QTest::newRow("record on the second line")
        << Arrivals{boot + r + "\r\nbeacon ok\r\n"} << 1 << QStringList{read} << QString();
    // Tick one finds 30 characters without a line end and must wait. The rest completes the line
    // before tick two.
    QTest::newRow("record line complete only at the second tick")
        << Arrivals{boot + r.left(30), r.mid(30) + "\r\n"} << 2 << QStringList{read} << QString();
    QTest::newRow("output in pieces, lone LF breaks")
        << Arrivals{kBoot.left(10), kBoot.mid(10) + "\n" + r + "\n"} << 2 << QStringList{read}
        << QString();
    QTest::newRow("record complete just before the last tick")
        << Arrivals{boot, {}, {}, {}, r + "\r\n"} << 5 << QStringList{read} << QString();
    // The "" becomes a QString that is empty but not null, so it asks for a cleared console. The
    // QString() of the rows above is null and asks for an unchanged one.
    QTest::newRow("record on the first line")
        << Arrivals{r + "\r\n" + boot + "linha 3\r\n"} << 5 << QStringList{kGiveUp} << "";
    QTest::newRow("record on the sixth line")
        << Arrivals{boot + "l2\r\nl3\r\nl4\r\nl5\r\n" + r + "\r\n"} << 5 << QStringList{kGiveUp}
        << "";
    QTest::newRow("record on the fifth line") << Arrivals{boot + "l2\r\nl3\r\nl4\r\n" + r + "\r\n"}
                                              << 1 << QStringList{read} << QString();
    // The default record is on line two and r on line three, both within the window, so the search
    // may not stop at the first match.
    QTest::newRow("two records, the later wins")
        << Arrivals{boot + other + "\r\n" + r + "\r\n"} << 1 << QStringList{read} << QString();
    // A character before the record, and one missing at its end: the line has the record's
    // length, but the record is one short.
    const QByteArray shortOfOne = r.left(record::kLength - 1);
    // One blank and kLength - 1 characters make a row of kLength, so a check of the raw length
    // alone would accept it. The give-up leaves the row in the console without its blank.
    QTest::newRow("leading blank leaves one character short")
        << Arrivals{boot + " " + shortOfOne + "\r\n"} << 5 << QStringList{kGiveUp}
        << QString::fromLatin1(shortOfOne);
    QTest::newRow("control character before the record leaves one short")
        << Arrivals{boot + "\x01" + shortOfOne + "\r\n"} << 5 << QStringList{kGiveUp}
        << QString::fromLatin1(shortOfOne);
    QTest::newRow("no output") << Arrivals{} << 5 << QStringList{kGiveUp} << "";
    // The expected message comes from the parser itself. If parse() stopped throwing, this string
    // would stay empty and the QVERIFY below would fail.
    QString conversion;
    try {
        record::parse(badRecord());
    } catch (const Error &e) {
        conversion = e.text();
    }
    QVERIFY(conversion.contains(QLatin1String("9X0")));
    // The bad row is in the output from tick one to tick five, yet its message is reported a
    // single time, ahead of the give-up.
    QTest::newRow("record that does not convert, told once")
        << Arrivals{boot + badRecord() + "\r\n"} << 5
        << QStringList{"failed:" + conversion, kGiveUp} << QString::fromLatin1(badRecord());
}

void TestReadCycle::ticks()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(int, endTick);
    QFETCH(QStringList, events);
    QFETCH(QString, consoleAfter);

    Reader h;
    h.link->startRead(kDevice);
    // Drops the open and the opening pulse from the log, so the later comparison with "close"
    // alone proves that no second pulse was sent.
    h.port1->clearLog();

    int tick = 0;
    QString output;
    // The limit of ten ticks is for a cycle that does not end: tick then differs from endTick and
    // the test fails instead of looping for ever.
    while (h.link->readCycle()->isRunning() && tick < 10) {
        if (tick < arrivals.size())
            h.port1->receive(arrivals.at(tick));
        // Copied before the tick, because the tick that ends the cycle may clear or replace the
        // console's text.
        output = h.link->console()->text();
        ++tick;
        h.link->readCycle()->connectTimer();
        if (h.link->readCycle()->isRunning())
            QVERIFY(h.port1->isOpen());
    }

    QCOMPARE(tick, endTick);
    QCOMPARE(h.events, events);
    // A read that gave a record leaves it in the port's history, as a .bk; nothing else does.
    const history::Listing kept = h.link->historyOf(kDevice).list();
    if (events.last().startsWith(QLatin1String("read:"))) {
        QCOMPARE(h.historyOf(kDevice), QStringList{"read:lida"});
        // mid(5) cuts off "read:", which leaves the record to compare with the file's content.
        QCOMPARE(configfile::read(kept.entries.first().path), events.last().mid(5).toLatin1());
        QCOMPARE(kept.entries.first().port, kDevice);
    } else {
        QCOMPARE(kept.entries.size(), 0);
    }
    QCOMPARE(h.link->console()->text(), consoleAfter.isNull() ? output : consoleAfter);
    // Both ends close the port without a second reset pulse.
    QCOMPARE(h.port1->log(), QStringList{"close"});
    QCOMPARE(h.activities,
             (QList<BoardLink::Activity>{BoardLink::Activity::Reading, BoardLink::Activity::Idle}));
    QVERIFY(!h.link->readCycle()->connectClock()->isActive());
    QCOMPARE(h.link->readCycle()->ticks(), 0);

    h.link->readCycle()->connectTimer(); // the cycle is over: a late tick changes nothing
    QCOMPARE(h.events.size(), events.size());
}

// The console also shows files loaded and the debug connection's output: neither is the
// board's answer to this cycle.
void TestReadCycle::onlyItsOwnPortCounts_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("a file loaded during the read") << 0;
    QTest::newRow("the debug connection's output") << 1;
    QTest::newRow("output from before the start") << 2;
}

void TestReadCycle::onlyItsOwnPortCounts()
{
    QFETCH(int, source);
    Reader h;
    // The record is on line two here, so it would be read on the first tick if these bytes counted
    // as output of the read's own port.
    const QByteArray elsewhere = kBoot + "\r\n" + otherRecord() + "\r\n";
    // The cycle is still idle at this point. The start has to forget these bytes, or the first
    // tick would take a record printed before the reset.
    if (source == 2)
        h.link->readCycle()->receive(elsewhere);
    h.link->startRead(kDevice);
    if (source == 0) {
        h.link->console()->addLine(QStringLiteral("Novas Configs Carregadas de Arq:"));
        h.link->console()->addLine(QString::fromLatin1(otherRecord()));
    } else if (source == 1) {
        h.link->openDebug(QStringLiteral("ttyUSB8"));
        h.port2->receive(elsewhere);
        QVERIFY(h.link->console()->text().contains(QString::fromLatin1(otherRecord())));
    }
    QCOMPARE(h.finishRead(), 5);
    QCOMPARE(h.events, QStringList{kGiveUp});
}

void TestReadCycle::silentBoardHint_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("hint");
    // The word that belongs to the other row's advice, so a message that gave both kinds of advice
    // would fail.
    QTest::addColumn<QString>("notHint");

    QTest::newRow("adapter: check the USB cable") << kDevice << "Verifique as conexões usb/serial"
                                                  << "servidor";
    QTest::newRow("behind a server: no cable of ours to check") << "rfc2217s://site.example:3333"
                                                                << "quem administra o servidor"
                                                                << "usb/serial";
}

// A board that never answers: the message names what the operator can check.
void TestReadCycle::silentBoardHint()
{
    QFETCH(QString, device);
    QFETCH(QString, hint);
    QFETCH(QString, notHint);

    Reader h;
    h.link->startRead(device);
    QCOMPARE(h.finishRead(), 5);
    QCOMPARE(h.events.size(), 1);
    const QString text = h.events.first();
    QVERIFY2(text.contains(hint) && !text.contains(notHint), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Porta Utilizada: ") + device), qPrintable(text));
}

void TestReadCycle::unplugEndsTheCycle()
{
    Reader h;
    h.link->startRead(kDevice);
    h.port1->receive(kBoot + "\r\n");
    // One tick first, so the count is above zero and the zero checked below is the work of the
    // unplug.
    h.link->readCycle()->connectTimer();
    h.port1->unplug(QStringLiteral("adaptador desconectado"));

    QCOMPARE(h.events, QStringList{"failed:adaptador desconectado"});
    QVERIFY(!h.link->isBusy());
    QVERIFY(!h.link->readCycle()->connectClock()->isActive());
    QCOMPARE(h.link->readCycle()->ticks(), 0);
    // Five ticks would take a cycle that was still running to its give-up, and so to a second
    // event.
    for (int i = 0; i < 5; ++i)
        h.link->readCycle()->connectTimer();
    QCOMPARE(h.events.size(), 1);
}

void TestReadCycle::failureOfTheIdlePortIsReported()
{
    Reader h;
    // The port is opened directly, without a cycle. Its failure is still reported, but no activity
    // is, since none had begun.
    h.port1->open();
    h.port1->unplug(QStringLiteral("adaptador desconectado"));
    QCOMPARE(h.events, QStringList{"failed:adaptador desconectado"});
    QVERIFY(h.activities.isEmpty());
}

// A port reached over the network opens after open() returns: the reset pulse and the ticks
// wait for it.
void TestReadCycle::opensInTheBackground()
{
    Reader h;
    h.port1->setOpensLater(true);
    h.link->startRead(kDevice);
    // Reading is announced at the call, ahead of the open. The clock must not run yet, or a slow
    // connection would use up the five ticks before the board was reset.
    QCOMPARE(h.activities, QList<BoardLink::Activity>{BoardLink::Activity::Reading});
    QVERIFY(!h.link->readCycle()->connectClock()->isActive());
    QCOMPARE(h.port1->count("dtr0"), 0);

    h.port1->finishOpening();
    QCOMPARE(h.port1->log(), (QStringList{"open", "dtr0", "rts0", "dtr1", "rts1", "dtr0", "rts0"}));
    QVERIFY(h.link->readCycle()->connectClock()->isActive());
    h.port1->receive(kBoot + "\r\n" + otherRecord() + "\r\n");
    QCOMPARE(h.finishRead(), 1);
    QCOMPARE(h.events, QStringList{"read:" + QString::fromLatin1(otherRecord())});
}

// The one test on the clock: the "connect" timer really ticks.
void TestReadCycle::linesLowBeforeThePulse_data()
{
    QTest::addColumn<bool>("dtrAfterOpen");
    QTest::addColumn<bool>("rtsAfterOpen");
    QTest::addColumn<bool>("inBackground");
    // A state is listed when a line changes. From "open:11" DTR falls first, giving "01", then
    // RTS, giving "00"; from "open:10" a single step reaches "00"; from "open:00" there is nothing
    // to lower.
    QTest::addColumn<QStringList>("lowered"); // the lines, DTR first, from the open to both low

    QTest::newRow("both raised, as on Linux")
        << true << true << false << QStringList{"open:11", "01", "00"};
    QTest::newRow("DTR left up, RTS lowered, as on Windows")
        << true << false << false << QStringList{"open:10", "00"};
    QTest::newRow("both left down, as on Windows")
        << false << false << false << QStringList{"open:00"};
    QTest::newRow("network port, both raised")
        << true << true << true << QStringList{"open:11", "01", "00"};
}

// Each system leaves the lines its own way after an open: the cycle lowers both first, so the
// board sees the same whole pulse everywhere (both up, then both down) and runs after it.
void TestReadCycle::linesLowBeforeThePulse()
{
    QFETCH(bool, dtrAfterOpen);
    QFETCH(bool, rtsAfterOpen);
    QFETCH(bool, inBackground);
    QFETCH(QStringList, lowered);

    LinkHarness h;
    h.board.record = otherRecord();
    h.port1->setLinesAfterOpen(dtrAfterOpen, rtsAfterOpen);
    h.port1->setOpensLater(inBackground);
    h.link->startRead(kDevice);
    // Called for all the rows; where the port opened at once, it adds nothing to the lines
    // expected.
    h.port1->finishOpening();
    // DTR up, RTS up, DTR down, RTS down. Lowering the lines beforehand must not count as a
    // restart, so the board is expected to have restarted once.
    const QStringList pulse{"10", "11", "01", "00"};
    QCOMPARE(h.port1->lines(), lowered + pulse);
    QVERIFY(!h.port1->dtr());
    QVERIFY(!h.port1->rts());
    QCOMPARE(h.board.restarts, 1);

    QCOMPARE(h.finishRead(), 1);
    QCOMPARE(h.events, QStringList{"read:" + QString::fromLatin1(otherRecord())});
    QCOMPARE(h.port1->lines(), lowered + pulse + QStringList{"close"});
}

void TestReadCycle::appliesWithinTwoTicksOfRealTime()
{
    // The ticks are due at 1000 and 2000 ms. The result has to come after 900 ms, which leaves the
    // timer some slack, and before 1500 ms, so it belongs to the first tick. The wait runs the
    // event loop, and no tick is fired by hand.
    LinkHarness h;
    h.board.record = otherRecord();
    QElapsedTimer clock;
    clock.start();
    h.link->startRead(kDevice);
    QTRY_COMPARE_WITH_TIMEOUT(h.events.size(), 1, 1500);
    QVERIFY2(clock.elapsed() >= 900, "applied before the first tick");
    QCOMPARE(h.events, QStringList{"read:" + QString::fromLatin1(otherRecord())});
    QVERIFY(!h.port1->isOpen());
    QVERIFY(!h.link->isBusy());
}

void TestReadCycle::runsOnTheTimingsGiven_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("giveUpAfter");
    QTest::addColumn<int>("ticks"); // to the give-up, included

    // The cycle gives up on the tick after giveUpAfter: 4 gives tick 5, and 2 gives tick 3.
    QTest::newRow("the board's: a second, four ticks") << 1000 << 4 << 5;
    QTest::newRow("a quarter second, two ticks") << 250 << 2 << 3;
}

void TestReadCycle::runsOnTheTimingsGiven()
{
    QFETCH(int, tickMs);
    QFETCH(int, giveUpAfter);
    QFETCH(int, ticks);

    CycleTiming timing;
    timing.tickMs = tickMs;
    timing.giveUpAfter = giveUpAfter;
    timing.resetPulseMs = 0;
    LinkHarness h(QByteArray(), timing);
    h.board.bootsOnReset = false; // a silent board
    h.link->startRead(kDevice);
    QCOMPARE(h.link->readCycle()->connectClock()->interval(), tickMs);

    QCOMPARE(h.finishRead(), ticks);
    QCOMPARE(h.events, QStringList{kGiveUp});
}

// Makes a main() with a QCoreApplication, which the timers need and which does without a display.
// The include after it brings in the meta-object code of a Q_OBJECT class defined in a .cpp.
QTEST_GUILESS_MAIN(TestReadCycle)
#include "tst_readcycle.moc"
