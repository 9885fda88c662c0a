// The program's serial layer against the board simulator, in real time: QSerialPort on a
// pseudo-terminal, the console and the read cycle with its real one-second timer, and an
// adapter unplugged in the middle of a read or a write.

#include "boardsim.h"
#include "consolebuffer.h"
#include "error.h"
#include "otherrecord.h"
#include "qtserialport.h"
#include "readcycle.h"
#include "record.h"
#include "writecycle.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace colvetra;

namespace {

const QByteArray kBanner = "COLVETRA 1 - controladora de repetidora";

} // namespace

class TestSerialRead : public QObject {
    Q_OBJECT
private slots:
    void simulatorRecordsAreRecords();
    void readCycle_data();
    void readCycle();
    void unplug_data();
    void unplug();
};

void TestSerialRead::simulatorRecordsAreRecords()
{
    // What the simulator prints is what the program builds, field for field.
    for (const QByteArray &r : {BoardSim::defaultRecord(), otherRecord()}) {
        try {
            QCOMPARE(record::build(record::parse(r)), r);
        } catch (const Error &e) {
            QFAIL(qPrintable(e.text()));
        }
    }
}

void TestSerialRead::readCycle_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunkDelayMs");
    QTest::addColumn<int>("noiseLines");
    QTest::addColumn<int>("noiseBytes");

    QTest::newRow("board in good order") << 0 << 0 << 0 << 0;
    QTest::newRow("output in small pieces with pauses") << 8 << 15 << 0 << 0;
    QTest::newRow("noise before the record") << 0 << 0 << 2 << 24;
}

void TestSerialRead::readCycle()
{
    QFETCH(int, chunkSize);
    QFETCH(int, chunkDelayMs);
    QFETCH(int, noiseLines);
    QFETCH(int, noiseBytes);

    BoardSimOptions options;
    options.record = otherRecord();
    options.chunkSize = chunkSize;
    options.chunkDelayMs = chunkDelayMs;
    options.noiseLines = noiseLines;
    options.noiseBytes = noiseBytes;
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    QtSerialPort port(9600);
    ConsoleBuffer console;
    ReadCycle cycle(&port, &console);
    connect(&port, &SerialPort::dataReceived, this, [&] { console.append(port.readAll()); });
    connect(&port, &SerialPort::failed, &cycle, &ReadCycle::portFailed);
    QList<QByteArray> applied;
    cycle.apply = [&](const QByteArray &record) { applied << record; };
    QSignalSpy messages(&cycle, &ReadCycle::message);
    QSignalSpy buttons(&cycle, &ReadCycle::buttonsEnabled);
    QSignalSpy failed(&port, &SerialPort::failed);

    QElapsedTimer clock;
    clock.start();
    try {
        cycle.start(sim.devicePath());
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    QVERIFY(port.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 4000);
    // Found at the first tick, one second after the start.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(applied.first(), otherRecord());

    QVERIFY(!cycle.isRunning());
    QVERIFY(!port.isOpen());
    QVERIFY(!cycle.connectClock()->isActive());
    QCOMPARE(buttons.count(), 2);
    QCOMPARE(buttons.last().first().toBool(), true);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(failed.count(), 0);
    // The console keeps the board's output.
    QVERIFY(console.text().contains(QString::fromLatin1(kBanner)));
    QVERIFY(console.text().contains(QString::fromLatin1(otherRecord())));
    // One restart, nothing sent to the board, and the board sees the port closed.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000);
}

void TestSerialRead::unplug_data()
{
    QTest::addColumn<bool>("writing");
    QTest::newRow("during a read") << false;
    QTest::newRow("during a write") << true;
}

void TestSerialRead::unplug()
{
    QFETCH(bool, writing);

    BoardSimOptions options;
    options.hangUpAfter = 70; // in the middle of the record line
    BoardSim sim(options);
    QVERIFY(sim.start());
    const QString path = sim.devicePath();

    QtSerialPort port(9600);
    ConsoleBuffer console;
    ReadCycle reader(&port, &console);
    WriteCycle writer(&port, &console);
    // As the window does: a failure goes to both cycles; only the running one acts on it.
    connect(&port, &SerialPort::dataReceived, this, [&] { console.append(port.readAll()); });
    connect(&port, &SerialPort::failed, &reader, &ReadCycle::portFailed);
    connect(&port, &SerialPort::failed, &writer, &WriteCycle::portFailed);
    int applied = 0;
    reader.apply = [&](const QByteArray &) { ++applied; };
    int built = 0;
    writer.build = [&]() -> std::optional<QByteArray> {
        ++built;
        return otherRecord();
    };
    QSignalSpy failed(&port, &SerialPort::failed);
    QSignalSpy readerMessages(&reader, &ReadCycle::message);
    QSignalSpy writerMessages(&writer, &WriteCycle::message);
    QSignalSpy readerButtons(&reader, &ReadCycle::buttonsEnabled);
    QSignalSpy writerButtons(&writer, &WriteCycle::buttonsEnabled);
    QSignalSpy &buttons = writing ? writerButtons : readerButtons;
    QSignalSpy &messages = writing ? writerMessages : readerMessages;

    try {
        if (writing)
            writer.start(path);
        else
            reader.start(path);
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(sim.hasHungUp(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!buttons.isEmpty() && buttons.last().first().toBool(), 3000);

    QCOMPARE(failed.count(), 1);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.first().first().toString(), failed.first().first().toString());
    QVERIFY(messages.first().first().toString().contains(path));
    QVERIFY(!port.isOpen());
    QVERIFY(!reader.isRunning());
    QVERIFY(!writer.isRunning());
    QVERIFY(!reader.connectClock()->isActive());
    QVERIFY(!writer.gravarConfClock()->isActive());
    QVERIFY(!writer.disconnectClock()->isActive());
    // A hung-up port that stayed open would go on failing; give it the time to show it.
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(readerMessages.count() + writerMessages.count(), 1);
    QCOMPARE(applied, 0);
    QCOMPARE(built, 0);
    // The bytes before the unplug reached the console.
    QVERIFY(console.text().startsWith(QString::fromLatin1(kBanner)));
}

QTEST_GUILESS_MAIN(TestSerialRead)
#include "tst_serialread.moc"
