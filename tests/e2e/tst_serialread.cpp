// The program's serial layer against the board simulator, in real time: QSerialPort on a
// pseudo-terminal, the console and the read cycle with its real timer (at a quarter of the
// board's second), and an adapter unplugged in the middle of a read or a write.

#include "boardlink.h"
#include "boardsim.h"
#include "consolebuffer.h"
#include "error.h"
#include "otherrecord.h"
#include "qtserialport.h"
#include "quickboard.h"
#include "readcycle.h"
#include "record.h"
#include "writecycle.h"

#include <QSignalSpy>
#include <QTemporaryDir>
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
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    BoardLink link(quickTiming());
    QList<QByteArray> read;
    connect(&link, &BoardLink::settingsRead, this,
            [&](const QByteArray &record, const record::Values &) { read << record; });
    QSignalSpy failed(&link, &BoardLink::failed);
    QSignalSpy activity(&link, &BoardLink::activityChanged);
    QSignalSpy ticks(link.readCycle()->connectClock(), &QTimer::timeout);

    try {
        link.startRead(sim.devicePath());
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    QVERIFY(link.boardPort()->isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 4000);
    // Found at the first tick.
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(read.first(), otherRecord());

    QVERIFY(!link.isBusy());
    QVERIFY(!link.boardPort()->isOpen());
    QVERIFY(!link.readCycle()->connectClock()->isActive());
    QCOMPARE(activity.count(), 2);
    QCOMPARE(failed.count(), 0);
    // The console keeps the board's output.
    QVERIFY(link.console()->text().contains(QString::fromLatin1(kBanner)));
    QVERIFY(link.console()->text().contains(QString::fromLatin1(otherRecord())));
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
    BoardSim sim(quickBoard(options));
    QVERIFY(sim.start());
    const QString path = sim.devicePath();

    BoardLink link(quickTiming());
    QTemporaryDir home;
    link.setBackupFolder(home.path());
    link.setHistoryRoot(home.filePath(QStringLiteral("history")));
    int settingsAsked = 0;
    link.setSettingsSource([&] {
        ++settingsAsked;
        return record::parse(otherRecord());
    });
    int read = 0;
    connect(&link, &BoardLink::settingsRead, this, [&] { ++read; });
    QStringList reported;
    for (auto signal : {&BoardLink::failed, &BoardLink::writeRefused, &BoardLink::writeConfirmed})
        connect(&link, signal, this, [&](const QString &text) { reported << text; });
    QSignalSpy portFailed(link.boardPort(), &SerialPort::failed);

    try {
        if (writing)
            link.startWrite(path);
        else
            link.startRead(path);
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(sim.hasHungUp(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 3000);

    QCOMPARE(portFailed.count(), 1);
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first(), portFailed.first().first().toString());
    QVERIFY(reported.first().contains(path));
    QVERIFY(!link.boardPort()->isOpen());
    QVERIFY(!link.readCycle()->connectClock()->isActive());
    QVERIFY(!link.writeCycle()->gravarConfClock()->isActive());
    QVERIFY(!link.writeCycle()->disconnectClock()->isActive());
    // A hung-up port that stayed open would go on failing; give it the time to show it.
    QTest::qWait(200);
    QCOMPARE(portFailed.count(), 1);
    QCOMPARE(reported.size(), 1);
    QCOMPARE(read, 0);
    QCOMPARE(settingsAsked, writing ? 1 : 0); // asked at the start, never for the record
    // The bytes before the unplug reached the console.
    QVERIFY(link.console()->text().startsWith(QString::fromLatin1(kBanner)));
}

QTEST_GUILESS_MAIN(TestSerialRead)
#include "tst_serialread.moc"
