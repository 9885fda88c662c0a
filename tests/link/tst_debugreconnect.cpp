// A debug connection that comes back by itself: when its open port fails, the console gets
// one line, the same device is tried again at each tick of the retry timer (fired here by
// hand), and once it opens the output goes on, with no reset pulse and nothing cleared. The
// retries stop when the connection is closed, never take a device a read or write is using,
// back off for network addresses, and follow a USB adapter by its stable name.

#include "consolebuffer.h"
#include "linkharness.h"
#include "portlist.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using colvetra::BoardLink;
using colvetra::LinkHarness;
using State = BoardLink::DebugState;

namespace {

const QString kLost = QStringLiteral("--- porta ttyUSB0 desconectada; aguardando... ---");
const QString kBack = QStringLiteral("--- reconectado ---");

// A harness with the debug connection open on ttyUSB0 and some output shown.
struct Watching : LinkHarness {
    Watching(const QString &device = QStringLiteral("ttyUSB0"))
    {
        link->setReconnecting(true);
        link->openDebug(device);
        port2->receive("DEBUG: inicio\r\n");
        port2->clearLog();
    }
};

} // namespace

class TestDebugReconnect : public QObject {
    Q_OBJECT
private slots:
    void lostConnectionWaitsAndComesBack();
    void withoutReconnectingTheConnectionCloses();
    void closingStopsTheWait();
    void neverTakesTheDeviceOfAReadOrWrite_data();
    void neverTakesTheDeviceOfAReadOrWrite();
    void networkAddressBacksOff();
    void shortConnectionsKeepBackingOff_data();
    void shortConnectionsKeepBackingOff();
    void followsTheAdapterByItsStableName();
    void stableNames_data();
    void stableNames();
};

void TestDebugReconnect::lostConnectionWaitsAndComesBack()
{
    Watching h;
    QSignalSpy lost(h.link, &BoardLink::debugLost);
    QSignalSpy failed(h.link, &BoardLink::debugFailed);
    QTimer *retry = h.link->debugRetryTimer();

    h.port2->unplug(QStringLiteral("Adaptador desconectado"));
    QCOMPARE(h.link->debugState(), State::Waiting);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.first().first().toString(), kLost);
    QCOMPARE(h.link->console()->text(), "DEBUG: inicio\r\n" + kLost + "\r\n");
    QVERIFY(retry->isActive());
    QCOMPARE(retry->interval(), 1000);

    // Still gone: tried again a second later, and told nothing more.
    h.port2->setOpenError(QStringLiteral("Could not open device /dev/ttyUSB0\nNão encontrado"));
    h.link->retryDebug();
    QCOMPARE(h.link->debugState(), State::Waiting);
    QVERIFY(retry->isActive());
    QCOMPARE(retry->interval(), 1000);
    QCOMPARE(lost.count(), 1);

    // Back: opened with no reset pulse, the console kept, the output goes on.
    h.port2->setOpenError(QString());
    h.port2->clearLog();
    QSignalSpy back(h.link, &BoardLink::debugReconnected);
    h.link->retryDebug();
    QCOMPARE(h.link->debugState(), State::Open);
    QVERIFY(h.port2->isOpen());
    QCOMPARE(h.port2->log(), QStringList{"open"});
    QVERIFY(!retry->isActive());
    QCOMPARE(back.count(), 1);
    h.port2->receive("RX ok\r\n");
    QCOMPARE(h.link->console()->text(),
             "DEBUG: inicio\r\n" + kLost + "\r\n" + kBack + "\r\nRX ok\r\n");
    QCOMPARE(failed.count(), 0);
}

void TestDebugReconnect::withoutReconnectingTheConnectionCloses()
{
    Watching h;
    h.link->setReconnecting(false);
    h.port2->unplug(QStringLiteral("Adaptador desconectado"));
    QCOMPARE(h.link->debugState(), State::Closed);
    QCOMPARE(h.events, QStringList{"debugFailed:Adaptador desconectado"});
    QVERIFY(!h.link->debugRetryTimer()->isActive());
    QCOMPARE(h.link->console()->text(), QStringLiteral("DEBUG: inicio\r\n"));
}

void TestDebugReconnect::closingStopsTheWait()
{
    Watching h;
    QSignalSpy states(h.link, &BoardLink::debugStateChanged);
    h.port2->unplug(QStringLiteral("Adaptador desconectado"));
    h.link->closeDebug();
    QCOMPARE(h.link->debugState(), State::Closed);
    QVERIFY(!h.link->debugRetryTimer()->isActive());
    QCOMPARE(states.count(), 2); // Waiting, Closed

    // A tick already on its way opens nothing.
    h.link->retryDebug();
    QVERIFY(!h.port2->isOpen());
    QVERIFY(!h.port2->log().contains("open"));
    QVERIFY(h.events.isEmpty());
}

void TestDebugReconnect::neverTakesTheDeviceOfAReadOrWrite_data()
{
    QTest::addColumn<QString>("boardDevice");
    QTest::addColumn<bool>("waits");
    QTest::newRow("read on the same name") << QStringLiteral("ttyUSB0") << true;
    QTest::newRow("read on its full path") << QStringLiteral("/dev/ttyUSB0") << true;
    QTest::newRow("read on another port") << QStringLiteral("ttyUSB1") << false;
}

void TestDebugReconnect::neverTakesTheDeviceOfAReadOrWrite()
{
    QFETCH(QString, boardDevice);
    QFETCH(bool, waits);

    Watching h;
    h.board.record = testData("default.record");
    h.port2->unplug(QStringLiteral("Adaptador desconectado"));
    h.link->startRead(boardDevice);
    QVERIFY(h.link->isBusy());

    h.link->retryDebug();
    QCOMPARE(h.port2->isOpen(), !waits);
    QCOMPARE(h.link->debugState(), waits ? State::Waiting : State::Open);
    QCOMPARE(h.link->debugRetryTimer()->isActive(), waits);

    // Once the read has ended, the device is the debug connection's again.
    h.finishRead();
    QVERIFY(!h.link->isBusy());
    h.link->retryDebug();
    QVERIFY(h.port2->isOpen());
    QCOMPARE(h.link->debugState(), State::Open);
}

void TestDebugReconnect::networkAddressBacksOff()
{
    LinkHarness h;
    const QString address = QStringLiteral("rfc2217s://placa.exemplo:7000");
    h.link->setReconnecting(true);
    h.port2->setOpensLater(true);
    h.link->openDebug(address);
    QCOMPARE(h.link->debugState(), State::Opening);
    h.port2->finishOpening();
    QCOMPARE(h.link->debugState(), State::Open);
    QCOMPARE(h.port2->count("rts0"), 1); // the first open restarts the board
    h.port2->clearLog();

    QSignalSpy lost(h.link, &BoardLink::debugLost);
    h.port2->unplug(QStringLiteral("Conexão perdida"));
    QCOMPARE(lost.first().first().toString(),
             QStringLiteral("--- porta %1 desconectada; aguardando... ---").arg(address));
    QTimer *retry = h.link->debugRetryTimer();
    QList<int> intervals{retry->interval()};
    // Refused at once, or failing while it opens in the background: each try waits longer.
    for (int i = 0; i < 7; ++i) {
        if (i % 2) {
            h.port2->setOpenError(
                QStringLiteral("Could not open device %1\nRecusado").arg(address));
            h.link->retryDebug();
            h.port2->setOpenError(QString());
        } else {
            h.link->retryDebug();
            QVERIFY(!retry->isActive()); // waiting for the port's answer
            h.port2->failOpening(QStringLiteral("Servidor não responde"));
        }
        QVERIFY(retry->isActive());
        intervals << retry->interval();
    }
    QCOMPARE(intervals, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    QCOMPARE(lost.count(), 1);
    QVERIFY(h.events.isEmpty());

    // It opens in the background: back, with no restart of the board.
    h.port2->clearLog();
    h.link->retryDebug();
    h.port2->finishOpening();
    QCOMPARE(h.link->debugState(), State::Open);
    QCOMPARE(h.port2->log(), QStringList{"open"});
    QVERIFY(h.link->console()->text().endsWith(kBack + "\r\n"));

    // Lost again once it worked: the wait starts over at a second.
    h.port2->receive("DEBUG: ok\r\n");
    h.port2->unplug(QStringLiteral("Conexão perdida"));
    QCOMPARE(retry->interval(), 1000);
}

void TestDebugReconnect::shortConnectionsKeepBackingOff_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("connection"); // what each connection does before it drops
    QTest::addColumn<QList<int>>("waits");

    const QString address = QStringLiteral("rfc2217://placa.exemplo:7000");
    const QList<int> growing{1000, 2000, 4000, 8000, 16000, 30000, 30000};
    const QList<int> steady{1000, 1000, 1000, 1000, 1000, 1000, 1000};
    QTest::newRow("server that drops every connection") << address << "drops" << growing;
    QTest::newRow("server whose connections bring output") << address << "brings output" << steady;
    QTest::newRow("server whose connections last") << address << "lasts" << steady;
    QTest::newRow("device that keeps vanishing") << "ttyUSB0"
                                                 << "drops" << steady;
}

// A server that takes the connection and drops it soon after is no better than one that
// refuses it: only a connection that brought the board's output, or lived ten seconds (the
// settle timer, fired here by hand), starts the wait over.
void TestDebugReconnect::shortConnectionsKeepBackingOff()
{
    QFETCH(QString, device);
    QFETCH(QString, connection);
    QFETCH(QList<int>, waits);

    LinkHarness h;
    const bool remote = device.contains(QLatin1String("://"));
    h.link->setReconnecting(true);
    h.port2->setOpensLater(remote);
    h.link->openDebug(device);
    h.port2->finishOpening();
    QCOMPARE(h.link->debugState(), State::Open);
    QSignalSpy back(h.link, &BoardLink::debugReconnected);
    QTimer *retry = h.link->debugRetryTimer();

    QList<int> given;
    for (int i = 0; i < waits.size(); ++i) {
        QTimer *settle = h.link->debugSettleTimer();
        QVERIFY(settle->isActive());
        QCOMPARE(settle->interval(), 10000);
        if (connection == QLatin1String("brings output")) {
            h.port2->receive("DEBUG: ok\r\n");
            QVERIFY(!settle->isActive());
        } else if (connection == QLatin1String("lasts")) {
            h.link->debugSettled();
        }
        h.port2->unplug(QStringLiteral("Conexão perdida"));
        QCOMPARE(h.link->debugState(), State::Waiting);
        QVERIFY(retry->isActive());
        given << retry->interval();
        h.link->retryDebug(); // the wait is over
        h.port2->finishOpening();
        QCOMPARE(h.link->debugState(), State::Open);
    }
    QCOMPARE(given, waits);
    QCOMPARE(back.count(), waits.size());
    QVERIFY(h.events.isEmpty());
}

void TestDebugReconnect::followsTheAdapterByItsStableName()
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile node(device);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("by-id")));
    const QString stable = dir.filePath(QStringLiteral("by-id/usb-FTDI_FT232R_A1B2C3-if00-port0"));
    QVERIFY(QFile::link(device, stable));

    LinkHarness h;
    h.link->setReconnecting(true);
    h.link->setStableNameFolder(dir.filePath(QStringLiteral("by-id")));
    h.link->openDebug(device);
    QCOMPARE(h.port2->device(), device); // opened as picked
    QCOMPARE(h.link->debugRetryDevice(), stable);

    // Unplugged: the name the user knows is in the line; the retry goes by the stable name.
    QFile::remove(device);
    QSignalSpy lost(h.link, &BoardLink::debugLost);
    h.port2->unplug(QStringLiteral("Adaptador desconectado"));
    QCOMPARE(lost.first().first().toString(),
             QStringLiteral("--- porta %1 desconectada; aguardando... ---").arg(device));
    h.link->retryDebug();
    QVERIFY(h.port2->isOpen());
    QCOMPARE(h.port2->device(), stable);
}

void TestDebugReconnect::stableNames_data()
{
    QTest::addColumn<QString>("device"); // relative to the scratch folder, or as it stands
    QTest::addColumn<QString>("expected");
    QTest::newRow("adapter with a stable name") << "ttyUSB0"
                                                << "by-id/usb-adapter-port0";
    QTest::newRow("the stable name itself") << "by-id/usb-adapter-port0"
                                            << "by-id/usb-adapter-port0";
    QTest::newRow("device with none") << "ttyS0"
                                      << "ttyS0";
    QTest::newRow("device not there") << "ttyUSB9"
                                      << "ttyUSB9";
    QTest::newRow("network address") << "rfc2217://placa:7000"
                                     << "rfc2217://placa:7000";
}

void TestDebugReconnect::stableNames()
{
    QFETCH(QString, device);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    for (const char *name : {"ttyUSB0", "ttyS0"}) {
        QFile node(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("by-id")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyUSB0")),
                        dir.filePath(QStringLiteral("by-id/usb-adapter-port0"))));
    const auto inDir = [&](const QString &name) {
        return name.contains(QLatin1String("://")) ? name : dir.filePath(name);
    };
    QCOMPARE(colvetra::stableDevicePath(inDir(device), dir.filePath(QStringLiteral("by-id"))),
             inDir(expected));
}

QTEST_GUILESS_MAIN(TestDebugReconnect)
#include "tst_debugreconnect.moc"
