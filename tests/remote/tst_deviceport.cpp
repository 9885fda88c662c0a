// The port the program opens by name: a device goes through QSerialPort, an address through
// the RFC 2217 client, chosen again at each open, with only the port in use speaking.

#include "boardsim.h"
#include "deviceport.h"
#include "error.h"
#include "qtserialport.h"
#include "remoteserialport.h"
#include "ser2netserver.h"
#include "siteboard.h"

#include <QSignalSpy>
#include <QTest>

using namespace colvetra;

class TestDevicePort : public QObject {
    Q_OBJECT
private slots:
    void choosesByName_data();
    void choosesByName();
    void switchesBetweenOpens();
    void malformedAddress();
};

void TestDevicePort::choosesByName_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("pseudo-terminal path") << false;
    QTest::newRow("rfc2217 address") << true;
}

void TestDevicePort::choosesByName()
{
    QFETCH(bool, remote);

    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    if (remote)
        QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));
    const QString device = remote ? server.address() : sim.devicePath();

    DevicePort port(9600);
    QByteArray received;
    connect(&port, &SerialPort::dataReceived, this, [&] { received += port.readAll(); });
    QSignalSpy opened(&port, &SerialPort::opened);
    port.setDevice(device);
    QCOMPARE(port.device(), device);
    port.open();
    QVERIFY(port.active());
    QCOMPARE(qobject_cast<RemoteSerialPort *>(port.active()) != nullptr, remote);
    QCOMPARE(qobject_cast<QtSerialPort *>(port.active()) != nullptr, !remote);
    // A device is open when open() returns; an address once opened() says so.
    QCOMPARE(port.isOpen(), !remote);
    if (remote)
        QTRY_COMPARE(opened.count(), 1);
    QVERIFY(port.isOpen());
    QTRY_VERIFY(received.contains(BoardSim::defaultRecord()));
    port.write("[");
    QTRY_VERIFY(received.contains("RXCfgOK"));
    port.close();
    QVERIFY(!port.isOpen());
    QTRY_VERIFY(!sim.isPortOpen());
}

void TestDevicePort::switchesBetweenOpens()
{
    // An address still opening when the device is changed to a local one: the remote open is
    // abandoned, and nothing it does later reaches the program.
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));
    BoardSim local;
    QVERIFY2(local.start(), qPrintable(local.errorString()));

    DevicePort port(9600);
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(server.address());
    port.open();
    QVERIFY(!port.isOpen());
    auto *remote = qobject_cast<RemoteSerialPort *>(port.active());
    QVERIFY(remote);

    port.setDevice(local.devicePath());
    port.open();
    QVERIFY(port.isOpen());
    QVERIFY(qobject_cast<QtSerialPort *>(port.active()));
    QVERIFY(!remote->isOpen());
    QTRY_VERIFY(local.isPortOpen());
    QTest::qWait(300);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(sim.log().opens, 0); // the remote open never reached the board

    // And back: the same remote port serves the address again.
    port.close();
    port.setDevice(server.address());
    port.open();
    QCOMPARE(port.active(), static_cast<SerialPort *>(remote));
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(failed.count(), 0);
    QTRY_COMPARE(sim.log().opens, 1);
}

void TestDevicePort::malformedAddress()
{
    DevicePort port(9600);
    port.setDevice(QStringLiteral("rfc2217://site.example"));
    try {
        port.open();
        QFAIL("a malformed address opened");
    } catch (const Error &e) {
        QVERIFY2(
            e.text().startsWith(QStringLiteral("Could not open device rfc2217://site.example\n")),
            qPrintable(e.text()));
    }
    QVERIFY(!port.isOpen());
}

QTEST_GUILESS_MAIN(TestDevicePort)
#include "tst_deviceport.moc"
