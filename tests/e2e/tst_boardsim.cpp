// The board simulator seen through a plain serial client on its pseudo-terminal, in real time.

#include "boardsim.h"
#include "otherrecord.h"
#include "ptyclient.h"
#include "record.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using colvetra::BoardSim;
using colvetra::BoardSimOptions;

namespace {

// Text of the board's own first line, without the random bytes that may precede it or the line
// end.
const QByteArray kBanner = "COLVETRA 1 - controladora de repetidora";
// Upper limit for a single wait, not a fixed pause: a wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 3000;

// Splits at the newlines and takes one carriage return off each line. The empty piece after a
// final newline is dropped, so "a\r\nb\r\n" gives two lines; a last line without its newline is
// kept.
QList<QByteArray> linesOf(const QByteArray &output)
{
    QList<QByteArray> lines = output.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// A healthy board that starts soon after the open; the client empties its queues at once, so
// a short start is enough.
BoardSimOptions quickBoard()
{
    BoardSimOptions options;
    options.bootDelayMs = 50;
    return options;
}

// Opens the device and waits for the whole boot output.
bool openAndBoot(PtyClient &client, BoardSim &sim)
{
    // The spy must exist before the open, or a signal sent early could be missed.
    QSignalSpy booted(&sim, &BoardSim::bootPrinted);
    if (!client.open(sim.devicePath()))
        return false;
    // linesOf() removed the line end, so it is put back: the client has the last line only when
    // its CR LF is there too.
    const QByteArray lastLine = linesOf(sim.bootOutput()).last() + "\r\n";
    // Two waits, because the signal comes from the simulator's side while the last bytes may still
    // be waiting for the client to read them.
    return booted.wait(kTimeoutMs) &&
           QTest::qWaitFor([&] { return client.received().endsWith(lastLine); }, kTimeoutMs);
}

// Closes the device and waits until the simulator has seen it, so a next open is a restart.
bool closeAndSettle(PtyClient &client, BoardSim &sim)
{
    client.close();
    // The simulator learns of the close through the event loop, which qWaitFor keeps running.
    // Opening again before that could look like one unbroken connection.
    return QTest::qWaitFor([&] { return !sim.isPortOpen(); }, kTimeoutMs);
}

} // namespace

// No simulator is shared: each test that runs one builds its own, so the tests do not depend on
// their order. The simulator is declared before the client, so the client is destroyed, and its
// device closed, first.
class TestBoardSim : public QObject {
    Q_OBJECT
private slots:
    void defaultRecord();
    void bootLines_data();
    void bootLines();
    void bootDelay_data();
    void bootDelay();
    void exchange_data();
    void exchange();
    void recordStorage_data();
    void recordStorage();
    void outputInPieces();
    void reopenRestarts();
    void hangUp_data();
    void hangUp();
};

// The fixture's four bytes from offset 45 give way to the password the build was given, so the
// test holds for other passwords too. One that is not four characters long would change the size
// and fail the length check.
void TestBoardSim::defaultRecord()
{
    // Every setting at the value a new window shows, with the build's password.
    const QByteArray expected =
        testData(QStringLiteral("default.record")).replace(45, 4, COLVETRA_DEFAULT_PASSWORD);
    QCOMPARE(BoardSim::defaultRecord(), expected);
    QCOMPARE(expected.size(), colvetra::record::kLength);
    QVERIFY(BoardSim::isStorable(expected));
}

void TestBoardSim::bootLines_data()
{
    QTest::addColumn<QByteArray>("record");
    // Counted from 1 and without the noise lines, while recordIndex counts from 0 in the whole
    // output.
    QTest::addColumn<int>("recordLine");
    QTest::addColumn<int>("noiseLines");
    QTest::addColumn<int>("noiseBytes");
    QTest::addColumn<bool>("ackInBoot");
    QTest::addColumn<bool>("lowerCaseAck");
    QTest::addColumn<int>("recordIndex");
    QTest::addColumn<QByteArray>("lastLine");

    const QByteArray def = BoardSim::defaultRecord();
    QTest::newRow("record as the second line")
        << def << 2 << 0 << 0 << false << false << 1 << QByteArray("Pronto.");
    QTest::newRow("record as the first line")
        << def << 1 << 0 << 0 << false << false << 0 << QByteArray("Pronto.");
    // The last place the record can take among the seven lines, just before the closing "Pronto.".
    QTest::newRow("record as the sixth line")
        << def << 6 << 0 << 0 << false << false << 5 << QByteArray("Pronto.");
    QTest::newRow("record given at start")
        << otherRecord() << 2 << 0 << 0 << false << false << 1 << QByteArray("Pronto.");
    QTest::newRow("two noise lines before the record")
        << def << 2 << 2 << 0 << false << false << 3 << QByteArray("Pronto.");
    // The 24 bytes join the front of the first line and make no line of their own, so the record
    // stays at index 1.
    QTest::newRow("random bytes before the first line")
        << def << 2 << 0 << 24 << false << false << 1 << QByteArray("Pronto.");
    // The acknowledgement becomes the last line, the eighth, and leaves the record's place
    // unchanged.
    QTest::newRow("acknowledgement among the boot lines")
        << def << 2 << 0 << 0 << true << false << 1 << QByteArray("RXCfgOK");
    QTest::newRow("lower-case acknowledgement among the boot lines")
        << def << 2 << 0 << 0 << true << true << 1 << QByteArray("rxcfgok");
}

void TestBoardSim::bootLines()
{
    QFETCH(QByteArray, record);
    QFETCH(int, recordLine);
    QFETCH(int, noiseLines);
    QFETCH(int, noiseBytes);
    QFETCH(bool, ackInBoot);
    QFETCH(bool, lowerCaseAck);
    QFETCH(int, recordIndex);
    QFETCH(QByteArray, lastLine);

    BoardSimOptions options = quickBoard();
    options.record = record;
    options.recordLine = recordLine;
    options.noiseLines = noiseLines;
    options.noiseBytes = noiseBytes;
    options.ackInBoot = ackInBoot;
    options.lowerCaseAck = lowerCaseAck;
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QVERIFY(!sim.isPortOpen());

    PtyClient client;
    QSignalSpy booted(&sim, &BoardSim::bootPrinted);
    QVERIFY2(client.open(sim.devicePath()), qPrintable(client.errorString()));
    // Waiting for the last line with its line end makes sure that the counts below see the
    // complete output.
    QTRY_VERIFY_WITH_TIMEOUT(client.received().endsWith(lastLine + "\r\n"), kTimeoutMs);
    QCOMPARE(booted.count(), 1);
    QVERIFY(sim.isPortOpen());
    QCOMPARE(sim.log().opens, 1);

    const QList<QByteArray> lines = linesOf(client.received());
    // Seven lines of the board's own, plus the extras: two noise lines make nine, an
    // acknowledgement makes eight.
    QCOMPARE(lines.size(), 7 + noiseLines + (ackInBoot ? 1 : 0));
    QCOMPARE(lines.at(recordIndex), record);
    QCOMPARE(lines.last(), lastLine);
    // The record is the only line of its length, or a reader could take another line for it.
    QCOMPARE(
        std::count_if(lines.cbegin(), lines.cend(),
                      [](const QByteArray &l) { return l.size() == colvetra::record::kLength; }),
        1);
    // The banner comes first unless the record takes that place, when it moves to the second line.
    const QByteArray first = lines.at(recordIndex == 0 ? 1 : 0);
    // Compared at the end because random bytes may stand before it; the size check below then
    // proves that exactly noiseBytes were added.
    QVERIFY(first.endsWith(kBanner));
    QCOMPARE(first.size(), kBanner.size() + (recordIndex == 0 ? 0 : noiseBytes));
    // A byte-for-byte comparison, which also covers the line ends that linesOf() strips.
    if (noiseLines == 0 && noiseBytes == 0)
        QCOMPARE(client.received(), sim.bootOutput());
}

void TestBoardSim::bootDelay_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("usual start") << 200;
    QTest::newRow("slow start") << 700;
}

// Only the lower limit is checked against the delay. A busy machine may deliver the first byte
// later, and that is bounded only by the timeouts in openAndBoot().
void TestBoardSim::bootDelay()
{
    QFETCH(int, delayMs);
    BoardSimOptions options;
    options.bootDelayMs = delayMs;
    BoardSim sim(options);
    QVERIFY(sim.start());
    PtyClient client;
    QVERIFY(openAndBoot(client, sim));
    // Timed from the client's open: the simulator sees the open later, never earlier.
    QVERIFY2(client.arrivalTimes().first() >= delayMs,
             qPrintable(QString::number(client.arrivalTimes().first())));
}

void TestBoardSim::exchange_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("lowerCaseAck");
    QTest::addColumn<bool>("ackInBoot");
    QTest::addColumn<bool>("sendRequest");
    // What the board sends after its boot output, line end included; empty means that it must stay
    // silent.
    QTest::addColumn<QByteArray>("ack");
    QTest::addColumn<bool>("takesRecord");

    QTest::newRow("acknowledgement")
        << true << false << false << true << QByteArray("RXCfgOK\r\n") << true;
    QTest::newRow("acknowledgement in lower case")
        << true << true << false << true << QByteArray("rxcfgok\r\n") << true;
    // The silent board still receives the bytes, but neither reports nor stores the record.
    QTest::newRow("no answer") << false << false << false << true << QByteArray() << false;
    // After an acknowledgement in the boot output the board takes a record without a "[" first,
    // and sends no further answer.
    QTest::newRow("acknowledgement at start, record without request")
        << true << false << true << false << QByteArray() << true;
}

void TestBoardSim::exchange()
{
    QFETCH(bool, answers);
    QFETCH(bool, lowerCaseAck);
    QFETCH(bool, ackInBoot);
    QFETCH(bool, sendRequest);
    QFETCH(QByteArray, ack);
    QFETCH(bool, takesRecord);

    BoardSimOptions options = quickBoard();
    options.answers = answers;
    options.lowerCaseAck = lowerCaseAck;
    options.ackInBoot = ackInBoot;
    BoardSim sim(options);
    QVERIFY(sim.start());
    PtyClient client;
    QVERIFY(openAndBoot(client, sim));
    // Marks where the boot output ends. An acknowledgement printed at boot lies before it and is
    // not mistaken for an answer.
    const qsizetype bootSize = client.received().size();
    QSignalSpy records(&sim, &BoardSim::recordReceived);

    if (sendRequest) {
        QSignalSpy requests(&sim, &BoardSim::requestReceived);
        QVERIFY(client.write("["));
        QVERIFY(requests.wait(kTimeoutMs));
        // The record goes out only after the full answer has come, as a program that waits for the
        // acknowledgement would do.
        if (!ack.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(client.received().mid(bootSize), ack, kTimeoutMs);
    }
    const QByteArray record = otherRecord();
    QVERIFY(client.write(record));
    // Waits on the log of raw bytes, which grows even when the record is not taken, so the same
    // wait serves the silent board. The request adds one byte.
    QTRY_COMPARE_WITH_TIMEOUT(sim.log().bytes.size(), record.size() + (sendRequest ? 1 : 0),
                              kTimeoutMs);
    // A board that does not answer says nothing at all; give a wrong answer time to arrive.
    QTest::qWait(50);
    QCOMPARE(client.received().mid(bootSize), ack);
    QCOMPARE(sim.log().bytes, (sendRequest ? QByteArray("[") : QByteArray()) + record);
    QCOMPARE(sim.log().requests, sendRequest ? 1 : 0);
    QCOMPARE(records.count(), takesRecord ? 1 : 0);
    QCOMPARE(sim.log().records.size(), takesRecord ? 1 : 0);
    // A board that did not take the record must still hold the one it started with.
    const QByteArray stored = takesRecord ? record : BoardSim::defaultRecord();
    QCOMPARE(sim.storedRecord(), stored);

    // The next start prints what the board holds.
    QVERIFY(closeAndSettle(client, sim));
    QVERIFY(openAndBoot(client, sim));
    QCOMPARE(sim.log().opens, 2);
    // Index 1 is the record's usual place, the second line. The reopened client has dropped the
    // earlier output, so this line comes from the new start.
    QCOMPARE(linesOf(client.received()).at(1), stored);
}

void TestBoardSim::recordStorage_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("stored");

    const QByteArray other = otherRecord();
    QTest::newRow("in one write") << QList<QByteArray>{other} << true;
    // Cuts after 5 and after 35 bytes; the pieces join to the same record as in the row above.
    QTest::newRow("in three pieces")
        << QList<QByteArray>{other.left(5), other.mid(5, 30), other.mid(35)} << true;
    // One byte is overwritten, so the length stays right and only the content can be the reason
    // for not storing it.
    QByteArray control = other;
    control[20] = '\t';
    QTest::newRow("with a control character") << QList<QByteArray>{control} << false;
    QByteArray accented = other;
    accented[4] = char(0xc9);
    QTest::newRow("with a byte outside ASCII") << QList<QByteArray>{accented} << false;
}

// A record that cannot be stored is still reported and logged as it came; the signal's second
// argument and the stored record show the difference.
void TestBoardSim::recordStorage()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, stored);
    const QByteArray sent = pieces.join();

    BoardSim sim(quickBoard());
    QVERIFY(sim.start());
    PtyClient client;
    QVERIFY(openAndBoot(client, sim));
    QVERIFY(client.write("["));
    QTRY_VERIFY_WITH_TIMEOUT(client.received().endsWith("RXCfgOK\r\n"), kTimeoutMs);

    QSignalSpy records(&sim, &BoardSim::recordReceived);
    for (const QByteArray &piece : pieces) {
        QVERIFY(client.write(piece));
        QTest::qWait(30); // the pieces arrive apart
    }
    // The signal may already have come during the pauses above, which run the event loop. Calling
    // wait() then would look for a second signal and time out, so the count is checked first.
    QVERIFY(records.count() == 1 || records.wait(kTimeoutMs));
    QCOMPARE(records.count(), 1);
    QCOMPARE(records.at(0).at(0).toByteArray(), sent);
    QCOMPARE(records.at(0).at(1).toBool(), stored);
    QCOMPARE(sim.log().records, QList<QByteArray>{sent});
    QCOMPARE(sim.storedRecord(), stored ? sent : BoardSim::defaultRecord());
}

void TestBoardSim::outputInPieces()
{
    BoardSimOptions options = quickBoard();
    options.chunkSize = 16;
    options.chunkDelayMs = 30;
    BoardSim sim(options);
    QVERIFY(sim.start());
    PtyClient client;
    QVERIFY(openAndBoot(client, sim));

    QCOMPARE(client.received(), sim.bootOutput());
    // Rounds up, so that a shorter last piece counts: 100 bytes would make (100 + 15) / 16 = 7
    // pieces.
    const qsizetype pieces = (sim.bootOutput().size() + 15) / 16;
    const QList<qint64> times = client.arrivalTimes();
    // The pauses are really there: the output takes as long as its pauses, give or take the
    // client's own delay in reading the first piece.
    const qint64 pauses = (pieces - 1) * 30;
    // A quarter is allowed for the late first read: 7 pieces have 6 pauses, 180 ms, of which at
    // least 135 ms must show.
    QVERIFY2(times.last() - times.first() >= pauses * 3 / 4,
             qPrintable(QStringLiteral("%1 ms for %2 ms of pauses")
                            .arg(times.last() - times.first())
                            .arg(pauses)));
    // One read can take in several pieces that have gathered, so half the number of pieces is
    // enough.
    QVERIFY2(times.size() >= pieces / 2, qPrintable(QString::number(times.size())));
}

void TestBoardSim::reopenRestarts()
{
    // Closed in the middle of its output, the board starts afresh at the next open.
    BoardSimOptions options = quickBoard();
    options.chunkSize = 8;
    options.chunkDelayMs = 20;
    BoardSim sim(options);
    QVERIFY(sim.start());
    QSignalSpy opened(&sim, &BoardSim::portOpened);
    QSignalSpy closed(&sim, &BoardSim::portClosed);

    PtyClient client;
    QVERIFY(client.open(sim.devicePath()));
    // Three pieces of 8 bytes show that output has begun; the banner alone is longer than that, so
    // the close is meant to cut it short.
    QTRY_VERIFY_WITH_TIMEOUT(client.received().size() >= 24, kTimeoutMs);
    QVERIFY(closeAndSettle(client, sim));
    QCOMPARE(closed.count(), 1);

    QVERIFY(openAndBoot(client, sim));
    QCOMPARE(opened.count(), 2);
    QCOMPARE(sim.log().opens, 2);
    // open() empties the client's buffer, so equality means that the second start printed
    // everything from the beginning, with nothing left over from the first.
    QCOMPARE(client.received(), sim.bootOutput());
}

void TestBoardSim::hangUp_data()
{
    QTest::addColumn<int>("after");
    QTest::newRow("before the first byte") << 0;
    // The banner line takes 39 + 2 = 41 bytes, so byte 70 falls 29 bytes into the record on the
    // second line.
    QTest::newRow("in the middle of the record") << 70;
}

void TestBoardSim::hangUp()
{
    QFETCH(int, after);
    BoardSimOptions options = quickBoard();
    options.hangUpAfter = after;
    BoardSim sim(options);
    QVERIFY(sim.start());
    // Taken while the device exists, as the check at the hang-up needs the name it had.
    const QString path = sim.devicePath();
    QSignalSpy hungUp(&sim, &BoardSim::hungUp);
    bool pathGone = false; // looked at once, before another pseudo-terminal can take the name
    // Both objects live in one thread, so the lambda runs inside the signal's emission and not at
    // some later turn of the event loop.
    connect(&sim, &BoardSim::hungUp, this, [&] { pathGone = !QFile::exists(path); });

    PtyClient client;
    QVERIFY(client.open(path));
    QTRY_VERIFY_WITH_TIMEOUT(client.hungUp(), kTimeoutMs);
    // Exactly the bytes before the cut must arrive: none may be lost in the hang-up and none may
    // follow. For 0 this is an empty array.
    QCOMPARE(client.received(), sim.bootOutput().left(after));
    QCOMPARE(hungUp.count(), 1);
    QVERIFY(sim.hasHungUp());
    QVERIFY(!sim.isPortOpen());
    // Gone like an unplugged adapter.
    QVERIFY(pathGone);
}

// Gives the tests a QCoreApplication, whose event loop the notifiers, timers and waits need,
// without requiring a display.
QTEST_GUILESS_MAIN(TestBoardSim)
#include "tst_boardsim.moc"
