// The board link's write with its real timers (at a quarter of the board's timings) through
// QSerialPort on the board simulator's pseudo-terminal: the backup of what the board held, the
// record sent, and the board read back before success is reported.

#include "boardlink.h"
#include "boardsim.h"
#include "configfile.h"
#include "error.h"
#include "quickboard.h"
#include "testdata.h"
#include "writecycle.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

class TestSerialWrite : public QObject {
    Q_OBJECT
private slots:
    void write_data();
    void write();
};

void TestSerialWrite::write_data()
{
    QTest::addColumn<bool>("damages");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("board stores the record") << false << "Novas configurações gravadas!";
    QTest::newRow("board damages the record")
        << true << "A placa não guardou a configuração enviada.";
}

void TestSerialWrite::write()
{
    QFETCH(bool, damages);
    QFETCH(QString, outcome);

    BoardSimOptions options;
    options.damagesRecord = damages;
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QByteArray before = sim.storedRecord();
    const QByteArray sent = testData(QStringLiteral("other.record"));

    QTemporaryDir home;
    BoardLink link(quickTiming());
    link.setBackupFolder(home.filePath(QStringLiteral("backups")));
    link.setHistoryRoot(home.filePath(QStringLiteral("history")));
    link.setSettingsSource([&] { return record::parse(sent); });
    QStringList reported;
    for (auto signal : {&BoardLink::writeConfirmed, &BoardLink::writeRefused, &BoardLink::failed})
        connect(&link, signal, this, [&](const QString &text) { reported << text; });

    link.startWrite(sim.devicePath());
    // On the board's timings: "[" at about 3 s, the record at about 4 s, the closing restart at
    // 6 s, the record read back about a second later. A quarter of that here.
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 12000);
    QCOMPARE(reported.size(), 1);
    const QString text = reported.first();
    QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), outcome);
    if (damages)
        QVERIFY2(text.contains(QStringLiteral("TOT: enviado \"180\", a placa tem \"181\"")),
                 qPrintable(text));

    // The board got one request and one record; it restarted at the write and at the check.
    QCOMPARE(sim.log().requests, 1);
    QCOMPARE(sim.log().records, QList<QByteArray>{sent});
    QCOMPARE(sim.log().opens, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000);

    // What the board held before is kept in the port's history, whatever became of the write.
    const QDir folder(link.historyFolder(sim.devicePath()));
    const QStringList backups = folder.entryList(
        {WriteCycle::backupPrefix(sim.devicePath()) + QStringLiteral("-*.bk")}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(configfile::read(folder.filePath(backups.first())), before);
}

QTEST_GUILESS_MAIN(TestSerialWrite)
#include "tst_serialwrite.moc"
