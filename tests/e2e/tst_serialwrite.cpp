// The write cycle with its real timers through QSerialPort on the board simulator's
// pseudo-terminal, then a read cycle that gets the written record back from the board.

#include "boardsim.h"
#include "consolebuffer.h"
#include "error.h"
#include "otherrecord.h"
#include "qtserialport.h"
#include "readcycle.h"
#include "writecycle.h"

#include <QSignalSpy>
#include <QTest>

using namespace colvetra;

namespace {

} // namespace

class TestSerialWrite : public QObject {
    Q_OBJECT
private slots:
    void writeThenRead();
};

void TestSerialWrite::writeThenRead()
{
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QCOMPARE(sim.storedRecord(), BoardSim::defaultRecord());

    QtSerialPort port(9600);
    ConsoleBuffer console;
    WriteCycle writer(&port, &console);
    ReadCycle reader(&port, &console);
    connect(&port, &SerialPort::dataReceived, this, [&] { console.append(port.readAll()); });
    connect(&port, &SerialPort::failed, &writer, &WriteCycle::portFailed);
    connect(&port, &SerialPort::failed, &reader, &ReadCycle::portFailed);
    int built = 0;
    writer.build = [&]() -> std::optional<QByteArray> {
        ++built;
        return otherRecord();
    };
    QList<QByteArray> applied;
    reader.apply = [&](const QByteArray &record) { applied << record; };
    QSignalSpy failed(&port, &SerialPort::failed);
    QSignalSpy writerMessages(&writer, &WriteCycle::message);
    QSignalSpy writerButtons(&writer, &WriteCycle::buttonsEnabled);
    QSignalSpy simClosed(&sim, &BoardSim::portClosed);

    try {
        writer.start(sim.devicePath());
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    // First cycle after start-up: "[" at about 3 s, the record at about 4 s, the end at 6 s.
    QTRY_VERIFY_WITH_TIMEOUT(!writerButtons.isEmpty() && writerButtons.last().first().toBool(),
                             9000);
    QCOMPARE(writerMessages.count(), 1);
    QCOMPARE(writerMessages.first().first().toString(),
             QStringLiteral("Novas configurações gravadas!"));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(built, 1);
    QVERIFY(!port.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(simClosed.count(), 1, 1000);

    // The board got one request and one record, nothing else, and keeps that record.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().requests, 1);
    QCOMPARE(sim.log().records, QList<QByteArray>{otherRecord()});
    QCOMPARE(sim.log().bytes, "[" + otherRecord());
    QCOMPARE(sim.storedRecord(), otherRecord());

    // And prints it at its next start, where the read cycle finds it.
    try {
        reader.start(sim.devicePath());
    } catch (const Error &e) {
        QFAIL(qPrintable(e.text()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 4000);
    QCOMPARE(applied.first(), otherRecord());
    QCOMPARE(sim.log().opens, 2);
    QCOMPARE(failed.count(), 0);
}

QTEST_GUILESS_MAIN(TestSerialWrite)
#include "tst_serialwrite.moc"
