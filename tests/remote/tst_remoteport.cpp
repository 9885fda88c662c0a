// The remote port on its own: which names are addresses, what it refuses before any
// connection, how an open fails in the background, and the port against ser2net on loopback
// with the board simulator behind it (boot lines, the write exchange, 0xFF, a quick reopen).

#include "boardsim.h"
#include "error.h"
#include "pulsoreset.h"
#include "remoteoptions.h"
#include "remoteserialport.h"
#include "scriptedserver.h"
#include "ser2netserver.h"
#include "siteboard.h"
#include "telnetcodec.h"
#include "testauthority.h"
#include "testdata.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

using namespace colvetra;

namespace {

// Start of the simulated board's boot output. throughSer2Net() requires the received bytes to
// begin with it, so telnet negotiation that leaked into the data would show there.
const QByteArray kBanner = "COLVETRA 1 - controladora de repetidora";
// Telnet's escape byte, IAC. A data byte of this value travels doubled, so on the wire FF FF
// stands for one FF. The cast is needed because 255 does not fit a signed char.
const char kIac = char(0xFF);

// Turns a thrown Error into its text, so a test can compare it. An empty result means the call
// returned without throwing. An exception of another type passes through and fails the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a _data partner once per
// row of it. Each test builds its own port and servers, so no state passes between tests. The port
// works on the event loop: a test has to wait with QTRY_ macros or qWait() for anything that
// follows open().
class TestRemotePort : public QObject {
    Q_OBJECT
private slots:
    void parseAddress_data();
    void parseAddress();
    void needsPlainConsent_data();
    void needsPlainConsent();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void plainAllowed_data();
    void plainAllowed();
    void failsInBackground_data();
    void failsInBackground();
    void throughSer2Net();
    void reopenAtOnce();
    void serverGone();
    void portInUse();
    void clientCertificate_data();
    void clientCertificate();
    void controls_data();
    void controls();
    void negotiationFlood_data();
    void negotiationFlood();
    void earlyOutputIsBounded();
    void endlessSubnegotiation_data();
    void endlessSubnegotiation();
    void plainToTlsServer();
    void closedHintsFitTheScheme_data();
    void closedHintsFitTheScheme();
    void causesArePortuguese();
};

void TestRemotePort::parseAddress_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("isAddress");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "rfc2217://site.example:3333" << true << true << false
                           << "site.example" << 3333 << "rfc2217://site.example:3333";
    QTest::newRow("TLS") << "rfc2217s://127.0.0.1:2001" << true << true << true << "127.0.0.1"
                         << 2001 << "rfc2217s://127.0.0.1:2001";
    // The brackets belong to the written address and not to the host: host is "::1", and text()
    // puts the brackets back.
    QTest::newRow("IPv6 in brackets") << "rfc2217s://[::1]:4000" << true << true << true << "::1"
                                      << 4000 << "rfc2217s://[::1]:4000";
    // Scheme and host come out in lower case and the blanks are dropped, so two spellings of one
    // address yield the same text.
    QTest::newRow("scheme in capitals, blanks around")
        << "  RFC2217S://Site.Example:3333 " << true << true << true << "site.example" << 3333
        << "rfc2217s://site.example:3333";
    QTest::newRow("no port") << "rfc2217://site.example" << true << false << false << "" << 0 << "";
    // Zero parses as a number but is no port one can connect to.
    QTest::newRow("port zero") << "rfc2217://site.example:0" << true << false << false << "" << 0
                               << "";
    // 70000 must be refused and not cut to 16 bits, which would give 70000 - 65536 = 4464, another
    // port altogether.
    QTest::newRow("port beyond 65535")
        << "rfc2217://site.example:70000" << true << false << false << "" << 0 << "";
    // What follows the port is refused, not ignored; the same goes for a user before the host.
    QTest::newRow("a path") << "rfc2217://site.example:3333/dev/ttyUSB0" << true << false << false
                            << "" << 0 << "";
    QTest::newRow("a user") << "rfc2217://op@site.example:3333" << true << false << false << "" << 0
                            << "";
    QTest::newRow("no host") << "rfc2217://:3333" << true << false << false << "" << 0 << "";
    QTest::newRow("device name") << "ttyUSB0" << false << false << false << "" << 0 << "";
    QTest::newRow("device path") << "/dev/pts/3" << false << false << false << "" << 0 << "";
    // Another URL scheme is not claimed by the remote port, so it counts as a device name just as
    // "ttyUSB0" does.
    QTest::newRow("another scheme")
        << "telnet://site.example:23" << false << false << false << "" << 0 << "";
}

void TestRemotePort::parseAddress()
{
    QFETCH(QString, device);
    QFETCH(bool, isAddress);
    QFETCH(bool, valid);
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, text);

    QCOMPARE(RemoteSerialPort::isAddress(device), isAddress);
    const std::optional<RemoteSerialPort::Address> address = RemoteSerialPort::parseAddress(device);
    QCOMPARE(address.has_value(), valid);
    // There is no address to look into: reading through the empty optional would be undefined.
    if (!valid)
        return;
    QCOMPARE(address->tls, tls);
    QCOMPARE(address->host, host);
    // QCOMPARE wants both sides of the same type, hence the conversion to the int of the column.
    QCOMPARE(int(address->port), port);
    // text() is the normalised form, which can differ from what was typed, as the row in capitals
    // shows.
    QCOMPARE(address->text(), text);
}

// Consent is a matter of plain connections that leave this machine: TLS needs none, and neither
// does loopback in any of its spellings below.
void TestRemotePort::needsPlainConsent_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("needs");

    QTest::newRow("plain to 127.0.0.1") << "rfc2217://127.0.0.1:2000" << false;
    QTest::newRow("plain to elsewhere in 127/8") << "rfc2217://127.9.8.7:2000" << false;
    QTest::newRow("plain to localhost") << "rfc2217://LocalHost:2000" << false;
    QTest::newRow("plain to ::1") << "rfc2217://[::1]:2000" << false;
    QTest::newRow("plain to a name") << "rfc2217://site.example:3333" << true;
    // A private network is still a network: the bytes leave this computer unencrypted, so consent
    // is needed.
    QTest::newRow("plain to a LAN address") << "rfc2217://192.168.0.10:3333" << true;
    QTest::newRow("TLS to a name") << "rfc2217s://site.example:3333" << false;
    QTest::newRow("a device") << "/dev/ttyUSB0" << false;
    // There is nothing to consent to in an address that cannot be used. The same string is refused
    // by open() in refusedAtOnce().
    QTest::newRow("malformed") << "rfc2217://site.example" << false;
}

void TestRemotePort::needsPlainConsent()
{
    QFETCH(QString, device);
    QFETCH(bool, needs);
    QCOMPARE(RemoteSerialPort::needsPlainConsent(device), needs);
}

// The cause column holds a fragment of the message, enough to tell one refusal from another.
void TestRemotePort::refusedAtOnce_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("cause");

    QTest::newRow("malformed address") << "rfc2217://site.example"
                                       << ""
                                       << "Endereço remoto inválido";
    // Here the message names the host. The check comes before any connection, so an address that
    // never answers costs the test no time.
    QTest::newRow("plain beyond loopback")
        << "rfc2217://192.0.2.1:3333"
        << ""
        << "não é criptografada e 192.0.2.1 não é este computador";
    QTest::newRow("plain to a name") << "rfc2217://site.example:3333"
                                     << ""
                                     << "site.example não é este computador";
    // A TLS address on loopback, so that neither consent nor the form of the address can be the
    // reason: the CA file is left as the sole cause.
    QTest::newRow("CA file missing") << "rfc2217s://127.0.0.1:3333"
                                     << "/nonexistent/ca.pem"
                                     << "/nonexistent/ca.pem não pôde ser lido";
    // The file exists and can be opened but holds no certificate. It is reported as a missing one
    // is, so an empty list of authorities is not taken silently.
    QTest::newRow("CA file not PEM") << "rfc2217s://127.0.0.1:3333" << testDataPath("default.bk")
                                     << "default.bk não pôde ser lido";
}

void TestRemotePort::refusedAtOnce()
{
    QFETCH(QString, device);
    QFETCH(QString, caFile);
    QFETCH(QString, cause);

    RemoteOptions options;
    options.caFile = caFile;

    RemoteSerialPort port(9600);
    // Options and device have to be set before open(), which checks both before it starts
    // anything.
    port.setRemoteOptions(options);
    QSignalSpy failed(&port, &SerialPort::failed);
    QSignalSpy opened(&port, &SerialPort::opened);
    port.setDevice(device);
    // These refusals are thrown to the caller of open(). Failures that show up later come through
    // the failed signal instead, as failsInBackground() checks.
    const QString text = errorOf([&] { port.open(); });
    // The first line names the device as it was given; the cause follows after the line break.
    QVERIFY2(text.startsWith(QStringLiteral("Could not open device ") + device + QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY(!port.isOpen());
    // Nothing started in the background either.
    QVERIFY(!port.openClock()->isActive());
    // No socket was even created as a child of the port, so no connection attempt can be under
    // way.
    QVERIFY(port.findChild<QAbstractSocket *>() == nullptr);
    // Lets the event loop run, so that a signal queued by open() would be delivered. The caller
    // already has the exception; a failed signal on top would report the same refusal twice.
    QTest::qWait(50);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(opened.count(), 0);
}

// The two ways to consent: insecure allows plain connections without naming an address, while
// plainAllowed lists addresses one by one. An entry counts for its exact port, so consent for port
// 3334 does not cover 3333.
void TestRemotePort::plainAllowed_data()
{
    QTest::addColumn<bool>("insecure");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("opens");

    QTest::newRow("--insecure") << true << "" << true;
    QTest::newRow("this address confirmed") << false << "rfc2217://192.0.2.1:3333" << true;
    QTest::newRow("another address confirmed") << false << "rfc2217://192.0.2.1:3334" << false;
}

void TestRemotePort::plainAllowed()
{
    QFETCH(bool, insecure);
    QFETCH(QString, allowed);
    QFETCH(bool, opens);

    RemoteOptions options;
    options.insecure = insecure;
    if (!allowed.isEmpty())
        options.plainAllowed << allowed;

    RemoteSerialPort port(9600);
    port.setRemoteOptions(options);
    port.setDevice(QStringLiteral("rfc2217://192.0.2.1:3333"));
    const QString text = errorOf([&] { port.open(); });
    // Refused means thrown at once; allowed means open() returns with nothing thrown.
    QCOMPARE(text.isEmpty(), opens);
    // Started: it is under way in the background (192.0.2.1 is never reached).
    QCOMPARE(port.openClock()->isActive(), opens);
    QVERIFY(!port.isOpen());
    // Closing during the attempt must stop the clock too, or it would later run out on a port that
    // nobody is opening any more.
    port.close();
    QVERIFY(!port.openClock()->isActive());
}

// The first column picks what failsInBackground() puts at the other end, the second a fragment of
// the message expected.
void TestRemotePort::failsInBackground_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("cause");

    QTest::newRow("connection refused") << "refused"
                                        << "A conexão foi recusada por";
    QTest::newRow("name not found") << "no such name"
                                    << "não foi encontrado";
    QTest::newRow("server that never answers") << "silent"
                                               << "não respondeu em 10 segundos";
    QTest::newRow("server that closes at once") << "closes"
                                                << "encerrou a conexão";
}

void TestRemotePort::failsInBackground()
{
    QFETCH(QString, what);
    QFETCH(QString, cause);

    // By default this listener accepts at the TCP level and says nothing more, which is all the
    // "silent" row needs. The other rows change the address or the listener.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QString device = QStringLiteral("rfc2217s://127.0.0.1:%1").arg(server.serverPort());
    if (what == QLatin1String("refused")) {
        // A port with no listener behind it makes the system refuse the connection. Plain is fine
        // here, as loopback needs no consent.
        device = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2NetServer::freePort());
    } else if (what == QLatin1String("no such name")) {
        // The .invalid top-level domain is reserved and never resolves, so the lookup fails
        // whatever network the test runs on.
        device = QStringLiteral("rfc2217s://colvetra-no-such-host.invalid:3333");
    } else if (what == QLatin1String("closes")) {
        // Closing in the newConnection handler ends the connection before any TLS answer, so the
        // port sees it closed in the middle of the handshake.
        connect(&server, &QTcpServer::newConnection, &server,
                [&] { server.nextPendingConnection()->close(); });
    }

    RemoteSerialPort port(9600);
    QSignalSpy failed(&port, &SerialPort::failed);
    QSignalSpy opened(&port, &SerialPort::opened);
    port.setDevice(device);
    // Nothing may be thrown for these: the address is well formed, and what is wrong is known only
    // once the network has been tried.
    const QString thrown = errorOf([&] { port.open(); });
    QVERIFY2(thrown.isEmpty(), qPrintable(thrown));
    QVERIFY(!port.isOpen());
    QVERIFY(port.openClock()->isActive());
    if (what == QLatin1String("silent")) {
        // The timer is to run out during the handshake, so the TCP connection must have arrived
        // first.
        QTRY_VERIFY(server.hasPendingConnections() || !server.isListening());
        QTest::qWait(100); // the TLS handshake waits for an answer that never comes
        QVERIFY(failed.isEmpty());
        // Calling the timer's handler directly spares the test the real wait of ten seconds; the
        // failure must be the same as if the clock had run out.
        port.remoteOpenTimer(); // the bound runs out
    }
    // A little more than the port's own bound, so that a slow name lookup still ends inside this
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, RemoteSerialPort::kOpenTimeoutMs + 2000);
    const QString text = failed.first().first().toString();
    // The text has the same form as the refusals thrown by open(), so a caller can show both
    // alike.
    QVERIFY2(text.startsWith(QStringLiteral("Could not open device ") + device + QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY(!port.isOpen());
    QVERIFY(!port.openClock()->isActive());
    QCOMPARE(opened.count(), 0);
    // One broken connection can make a socket report both an error and a disconnection. The pause
    // gives a second report time to show up.
    QTest::qWait(100);
    QCOMPARE(failed.count(), 1); // once
    QCOMPARE(port.readAll(), QByteArray());
}

void TestRemotePort::throughSer2Net()
{
    const QByteArray record = testData(QStringLiteral("other.record"));
    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));

    RemoteSerialPort port(9600);
    QByteArray received;
    // Bytes come in pieces of any size, so each signal empties the port and the checks below look
    // at the sum.
    connect(&port, &SerialPort::dataReceived, this, [&] { received += port.readAll(); });
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(server.address());
    port.open();
    // opened comes after the telnet negotiation and not with the TCP connection, so
    // carriesControls() has its final value from here on.
    QTRY_COMPARE(opened.count(), 1);
    QVERIFY(port.isOpen());
    QVERIFY(port.carriesControls());
    port.open(); // opening an open port does nothing
    QCOMPARE(opened.count(), 1);
    // The pseudo-terminal behind the server has no lines: no failure.
    pulsoReset(port);
    QTRY_VERIFY(received.contains(BoardSim::defaultRecord()));
    QVERIFY(received.startsWith(kBanner));
    // The simulator counts how often its device was opened. One shows that neither the second
    // open() nor the reset reached the device as another opening.
    QCOMPARE(sim.log().opens, 1);

    // 0xFF travels as one byte, and the write exchange goes through.
    QSignalSpy taken(&sim, &BoardSim::recordReceived);
    // "[" asks the board to take a record. The leading 0xFF is there to cross the telnet layer: FF
    // 5B leaves as FF FF 5B, and ser2net hands FF 5B to the board.
    port.write(QByteArray(1, char(0xFF)) + "[");
    // The board has to say it is ready before the record goes out, so this wait is part of the
    // exchange.
    QTRY_VERIFY(received.contains("RXCfgOK"));
    port.write(record);
    QTRY_COMPARE(taken.count(), 1);
    QCOMPARE(sim.storedRecord(), record);
    // An exact comparison: a doubled 0xFF left as two bytes, or telnet commands that got through
    // as data, would show here.
    QCOMPARE(sim.log().bytes, QByteArray(1, char(0xFF)) + "[" + record);
    QCOMPARE(failed.count(), 0);

    port.close();
    QVERIFY(!port.isOpen());
    // A closed port keeps no leftover bytes that could be mistaken for output of the next
    // connection.
    QCOMPARE(port.readAll(), QByteArray());
    // ser2net releases the device a moment after the connection ends, so this is waited for and
    // not checked at once.
    QTRY_VERIFY(!sim.isPortOpen());
    // Closing on purpose is not a failure, even though the connection ends as it does when a
    // server goes away.
    QCOMPARE(failed.count(), 0);
}

void TestRemotePort::reopenAtOnce()
{
    // As a write does to read the board back: close, and open again at once. The server
    // takes the second connection only once the first has ended.
    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));

    RemoteSerialPort port(9600);
    QByteArray received;
    connect(&port, &SerialPort::dataReceived, this, [&] { received += port.readAll(); });
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(server.address());
    // The spy keeps counting through the rounds, so opened must equal the round number: 1, 2, then
    // 3.
    for (int round = 1; round <= 3; ++round) {
        // Emptied before the open, so the record found below was sent in this round.
        received.clear();
        port.open();
        QTRY_COMPARE(opened.count(), round);
        QTRY_VERIFY(received.contains(BoardSim::defaultRecord()));
        // "in use" is looked for in the data itself because a server still busy with the previous
        // connection says so in plain text.
        QVERIFY2(!received.contains("in use"), received.constData());
        port.close();
    }
    QCOMPARE(failed.count(), 0);
    // One opening of the device per round: each connection reached the board itself.
    QCOMPARE(sim.log().opens, 3);
}

void TestRemotePort::serverGone()
{
    // A site that loses power while the port is open: one failure, as an unplugged adapter.
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));

    RemoteSerialPort port(9600);
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(server.address());
    port.open();
    QTRY_COMPARE(opened.count(), 1);
    // The server process is killed with the connection established, so nobody closes the port from
    // this side.
    server.kill();
    QTRY_COMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    // After opened the message speaks of an interrupted communication; before it, the text begins
    // with "Could not open device". The state of the port at the moment of failure decides which.
    QVERIFY2(
        text.contains(
            QStringLiteral("A comunicação com a porta %1 foi interrompida").arg(server.address())),
        qPrintable(text));
    QVERIFY(!port.isOpen());
    port.write("["); // nothing sent, nothing thrown
    QTest::qWait(100);
    QCOMPARE(failed.count(), 1);
}

void TestRemotePort::portInUse()
{
    // Someone else holds the board: ser2net says so and closes our connection.
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.start(sim.devicePath()), qPrintable(server.errorString()));
    // A bare TCP client that negotiates nothing: connecting is enough for ser2net to open the
    // board for it.
    QTcpSocket other;
    other.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(other.waitForConnected(5000));
    // Without this wait the port under test could get to the device first, and the test would
    // check the wrong client.
    QTRY_VERIFY(sim.isPortOpen());

    RemoteSerialPort port(9600);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(server.address());
    port.open();
    QTRY_COMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.startsWith(QStringLiteral("Could not open device ") + server.address()),
             qPrintable(text));
    // The server's refusal comes as text and then a closed connection. The operator is to read the
    // real cause and not just that the connection ended.
    QVERIFY2(text.contains(QStringLiteral("já está em uso")), qPrintable(text));
    QVERIFY(!port.isOpen());
    QCOMPARE(sim.log().opens, 1); // the other's
}

void TestRemotePort::clientCertificate_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("certificate given") << true;
    QTest::newRow("none given") << false;
}

void TestRemotePort::clientCertificate()
{
    // A TLS server that asks for a client certificate and checks it against the authority:
    // the port presents the one the options name, key and all.
    QFETCH(bool, given);

    TestAuthority authority;
    QVERIFY2(authority.create(), qPrintable(authority.errorString()));
    const TestAuthority::Issued site =
        authority.issue(QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1")});
    const TestAuthority::Issued client = authority.issue(QStringLiteral("operator"), {}, true);
    QVERIFY2(!site.certFile.isEmpty() && !client.certFile.isEmpty(),
             qPrintable(authority.errorString()));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(site.certFile));
    QFile keyFile(site.keyFile);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // The key is read as an elliptic curve key. QSslKey has to be told the algorithm and comes out
    // null when it does not match the file.
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    tls.setCaCertificates(QSslCertificate::fromPath(authority.caFile()));
    // For a server the default mode asks for a client certificate but accepts none. VerifyPeer
    // makes the handshake fail without one, which is what the "none given" row relies on.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslServer server;
    server.setSslConfiguration(tls);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QList<QSslCertificate> presented;
    // QSslServer puts a connection in its pending queue after the handshake has finished, so here
    // peerCertificate() is already known and a client that was turned away never gets this far.
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
        auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection());
        presented << socket->peerCertificate();
        // As ser2net: ask the client to speak the COM-PORT-OPTION.
        socket->write(QByteArray("\xff\xfd\x2c", 3)); // IAC DO COM-PORT-OPTION
    });

    RemoteOptions options;
    // Given in both rows, so the server's certificate is accepted either way and the client
    // certificate is the one difference.
    options.caFile = authority.caFile();
    if (given) {
        options.certFile = client.certFile;
        options.keyFile = client.keyFile;
    }
    RemoteSerialPort port(9600);
    port.setRemoteOptions(options);
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(QStringLiteral("rfc2217s://127.0.0.1:%1").arg(server.serverPort()));
    port.open();
    if (given) {
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(presented.size(), 1);
        // Compared as a whole certificate: it must be the very one from the file, not just some
        // certificate the authority signed.
        QCOMPARE(presented.first(), QSslCertificate::fromPath(client.certFile).first());
        QVERIFY(port.carriesControls());
    } else {
        // In TLS 1.3 the client can finish its side of the handshake before the server turns it
        // down. The port must not report opened in between.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(presented.isEmpty());
    }
}

// All three servers lead to an open port. The difference is whether the port may then send line
// controls and settings.
void TestRemotePort::controls_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("carries");

    QTest::newRow("takes the COM-PORT-OPTION") << "accepts" << true;
    QTest::newRow("refuses it") << "refuses" << false;
    QTest::newRow("never answers") << "silent" << false;
}

void TestRemotePort::controls()
{
    // A telnet server of the test's own that keeps every byte the port sends: the settings
    // after the open, the reset pulse as DTR and RTS commands, the lines lowered at close.
    QFETCH(QString, server);
    QFETCH(bool, carries);
    using T = TelnetCodec;

    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    // Set when the connection arrives. The code below uses it after opened was seen, so it is not
    // null by then.
    QTcpSocket *peer = nullptr;
    QByteArray got;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        peer = listener.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, [&] { got += peer->readAll(); });
        // The length is given because the bytes contain zeros: without it the string would end at
        // the first one, after 5 of the 9 bytes.
        if (server == QLatin1String("accepts"))
            peer->write(QByteArray("\xff\xfd\x2c\xff\xfb\x00\xff\xfd\x00",
                                   9)); // DO COM-PORT, WILL and DO BINARY
        else if (server == QLatin1String("refuses"))
            peer->write(QByteArray("\xff\xfe\x2c", 3)); // IAC DONT COM-PORT-OPTION
    });

    RemoteSerialPort port(9600);
    QSignalSpy opened(&port, &SerialPort::opened);
    QSignalSpy failed(&port, &SerialPort::failed);
    port.setDevice(QStringLiteral("rfc2217://127.0.0.1:%1").arg(listener.serverPort()));
    port.open();
    if (server == QLatin1String("silent")) {
        // Wait for the port's whole greeting, then see that it is still not open: it gives the
        // server time to answer before it settles for a plain stream.
        QTRY_VERIFY(got.size() >= T().greeting().size());
        QVERIFY(!port.isOpen());
        QCOMPARE(opened.count(), 0);
        // Runs the handler of that wait directly. The port then opens without the option instead
        // of failing.
        port.remoteNegotiationTimer(); // the server had its time
    }
    QTRY_COMPARE(opened.count(), 1);
    QVERIFY(port.isOpen());
    QCOMPARE(port.carriesControls(), carries);
    // Called in all rows. Where the option was not taken, the pulse must send nothing at all,
    // which the check for sb below confirms.
    pulsoReset(port);
    // The board's 0xFF arrives as one byte; ours leaves doubled.
    peer->write(QByteArray("a") + kIac + kIac + "b");
    QByteArray fromBoard;
    connect(&port, &SerialPort::dataReceived, this, [&] { fromBoard += port.readAll(); });
    QTRY_COMPARE(fromBoard, QByteArray("a") + kIac + "b");
    port.write(QByteArray("[") + kIac);
    // The reverse way: 5B FF is written and 5B FF FF must arrive.
    QTRY_VERIFY(got.endsWith(QByteArray("[") + kIac + kIac));
    port.close();
    // Once this side is disconnected no more bytes can come, so got is complete for the
    // comparisons below.
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(failed.count(), 0);

    // The greeting must be the first thing sent, ahead of any answer or setting.
    QVERIFY(got.startsWith(T().greeting()));
    const QByteArray sb = QByteArray("\xff\xfa\x2c", 3); // IAC SB COM-PORT-OPTION
    if (!carries) {
        // Not one subnegotiation may go to a server that did not agree to the option, neither
        // settings after the open nor the lowered lines at the close.
        QVERIFY2(!got.contains(sb), got.toHex(' ').constData());
        return;
    }
    // In this order: 9600 8N1, no flow control, queues emptied, both lines raised; the pulse;
    // the data; RTS and DTR lowered at the close.
    const QList<QByteArray> expected = {
        T::setBaudRate(9600),
        T::comPortCommand(T::SetDataSize, QByteArray(1, 8)),
        T::comPortCommand(T::SetParity, QByteArray(1, T::ParityNone)),
        T::comPortCommand(T::SetStopSize, QByteArray(1, T::StopSizeOne)),
        T::setControl(T::ControlNoFlow),
        T::comPortCommand(T::PurgeData, QByteArray(1, T::PurgeBoth)),
        T::setControl(T::ControlDtrOn),
        T::setControl(T::ControlRtsOn),
        T::setControl(T::ControlDtrOn),
        T::setControl(T::ControlRtsOn),
        T::setControl(T::ControlDtrOff),
        T::setControl(T::ControlRtsOff),
        QByteArray("[") + kIac + kIac,
        T::setControl(T::ControlRtsOff),
        T::setControl(T::ControlDtrOff),
    };
    // Searches for the parts one after another, each from the end of the one before. So the two
    // "DTR on, RTS on" pairs, one from the open and one from the pulse, need two occurrences in
    // got. Bytes between parts are allowed, since answers to the server's options fall there.
    qsizetype at = 0;
    for (const QByteArray &part : expected) {
        const qsizetype found = got.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(part.toHex(' ') + " after " + QByteArray::number(at) +
                                        " in " + got.toHex(' ')));
        at = found + part.size();
    }
    QCOMPARE(at, got.size()); // nothing after the lowered lines
}

// The main function and the moc code need just the class definition, so the slots defined further
// down run as well. The guiless variant creates a QCoreApplication, whose event loop is enough for
// sockets and timers.
QTEST_GUILESS_MAIN(TestRemotePort)
#include "tst_remoteport.moc"

namespace {

// IAC DO COM-PORT-OPTION: the server's consent, with which the port can finish the negotiation and
// open.
const QByteArray kDoComPort("\xff\xfd\x2c", 3);

// What a hostile server sends for ever: every toggle is a real change of state, so each one
// is owed an answer.
QByteArray optionToggles()
{
    const QByteArray toggles("\xff\xfb\x01"  // WILL ECHO
                             "\xff\xfc\x01"  // WONT ECHO
                             "\xff\xfd\x03"  // DO SGA
                             "\xff\xfe\x03", // DONT SGA
                             12);
    // 12 bytes repeated 4096 times make 49152 bytes with 16384 commands. The block ends with both
    // options off again, so it can be sent over and over and its first toggle is still a change.
    return toggles.repeated(4096);
}

struct ServerCertificate {
    TestAuthority authority;
    TestAuthority::Issued site;
    bool make()
    {
        if (!authority.create())
            return false;
        site = authority.issue(QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1")});
        return !site.certFile.isEmpty();
    }
};

// A port that restarts the board once open and reads what comes, as the board link does.
struct WatchedPort {
    // Declared first because members are built in this order and the spies below take the port's
    // address.
    RemoteSerialPort port{9600};
    QSignalSpy opened{&port, &SerialPort::opened};
    QSignalSpy failed{&port, &SerialPort::failed};
    QSignalSpy notices{&port, &SerialPort::notice};
    QByteArray received;
    // The slots hold this, so the object has to stay where it was built. The spies are connected
    // before them and so miss nothing.
    WatchedPort()
    {
        QObject::connect(&port, &SerialPort::opened, &port, [this] { pulsoReset(port); });
        QObject::connect(&port, &SerialPort::dataReceived, &port,
                         [this] { received += port.readAll(); });
    }
    QString failure() const
    {
        // Empty as long as nothing failed. The tests also use it as the message of a failed check,
        // where it tells why a port did not open.
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }
};

} // namespace

// Every pairing of transport and server behaviour, because the answers take another path through a
// TLS socket than through a plain one.
void TestRemotePort::negotiationFlood_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("serverReads");

    QTest::newRow("plain, the server reads the answers") << false << true;
    QTest::newRow("plain, the server never reads") << false << false;
    QTest::newRow("TLS, the server reads the answers") << true << true;
    QTest::newRow("TLS, the server never reads") << true << false;
}

// A server that floods option changes: the answers never go out from inside the socket's own
// signal (over TLS a flush there reads again, as deep as the flood goes), and a server that
// never reads them ends the connection instead of filling the memory.
void TestRemotePort::negotiationFlood()
{
    QFETCH(bool, tls);
    QFETCH(bool, serverReads);

    ServerCertificate certificate;
    ScriptedServer::Script script;
    // The consent goes first so that the port opens, then a line of board output that must survive
    // the flood behind it.
    script.first = kDoComPort + QByteArray("boot\r\n");
    script.repeat = optionToggles();
    script.floodMs = 3000;
    script.reads = serverReads;
    RemoteOptions options;
    // A certificate in the script makes the server speak TLS; the port trusts it through the
    // authority's file.
    if (tls) {
        QVERIFY2(certificate.make(), qPrintable(certificate.authority.errorString()));
        script.certFile = certificate.site.certFile;
        script.keyFile = certificate.site.keyFile;
        options.caFile = certificate.authority.caFile();
    }
    ScriptedServer server(script);
    QVERIFY(server.begin());

    WatchedPort watched;
    watched.port.setRemoteOptions(options);
    watched.port.setDevice(
        QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "rfc2217s" : "rfc2217").arg(server.port()));
    watched.port.open();
    QTRY_VERIFY2_WITH_TIMEOUT(watched.opened.count() == 1, qPrintable(watched.failure()), 10000);
    if (serverReads) {
        // The flood lasts 3000 ms; another 500 ms let the port work off what is still queued
        // before its state is judged.
        QTest::qWait(script.floodMs + 500);
        QVERIFY2(watched.failed.isEmpty(), qPrintable(watched.failure()));
        QVERIFY(watched.port.isOpen());
        // The options are taken out of the stream: the first bytes handed on are the board's line
        // and not the remains of commands.
        QVERIFY(watched.received.startsWith("boot\r\n"));
        // One MiB is more than 21 rounds of the 49152 byte block, proof that the port kept reading
        // through a real flood and did not just sit through a stalled one.
        QVERIFY(server.bytesSent() > 1024 * 1024);
    } else {
        // With the answers unread, they pile up on the port's side until it gives up. That has to
        // happen within 8 seconds, counting the 3 of the flood.
        QTRY_COMPARE_WITH_TIMEOUT(watched.failed.count(), 1, script.floodMs + 5000);
        QVERIFY2(watched.failure().contains(QStringLiteral("parou de receber")),
                 qPrintable(watched.failure()));
        QVERIFY(!watched.port.isOpen());
    }
}

// What arrives before the negotiation settles is kept up to 64 KiB, the boot lines first;
// the rest is dropped and the user told so.
void TestRemotePort::earlyOutputIsBounded()
{
    QByteArray early = "boot line 1\r\nboot line 2\r\n";
    // 200 lines of 1026 bytes behind the 26 bytes of boot lines: 205226 in all, about three times
    // what is kept.
    early += QByteArray(1024, 'x').append("\r\n").repeated(200);
    ScriptedServer::Script script;
    // The consent comes last, so everything before it reaches the port while the negotiation is
    // still open.
    script.first = early + kDoComPort;
    ScriptedServer server(script);
    QVERIFY(server.begin());

    WatchedPort watched;
    watched.port.setDevice(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
    watched.port.open();
    QTRY_COMPARE_WITH_TIMEOUT(watched.opened.count(), 1, 10000);
    QTRY_VERIFY(!watched.received.isEmpty());
    QCOMPARE(watched.received.size(), RemoteSerialPort::kMaxEarlyBytes);
    // The beginning is what must be kept, as the boot lines are there; a buffer that dropped its
    // oldest bytes would have the right size and fail here.
    QCOMPARE(watched.received, early.left(RemoteSerialPort::kMaxEarlyBytes));
    QCOMPARE(watched.notices.count(), 1);
    const QString notice = watched.notices.first().first().toString();
    // The notice gives the full amount that arrived, 205226 bytes, next to the limit, so the user
    // can tell how much is missing.
    QVERIFY2(notice.contains(QString::number(early.size())) && notice.contains("64 KiB"),
             qPrintable(notice));
    // Dropping early output is a loss worth a notice, but no reason to end the connection.
    QVERIFY(watched.port.isOpen());
}

void TestRemotePort::endlessSubnegotiation_data()
{
    QTest::addColumn<bool>("afterOpen");

    QTest::newRow("while negotiating") << false;
    QTest::newRow("once open") << true;
}

// A subnegotiation that never ends would swallow the board's output for good: past 1 KiB
// the connection ends and says why.
void TestRemotePort::endlessSubnegotiation()
{
    QFETCH(bool, afterOpen);

    // IAC SB opens the subnegotiation and no IAC SE ever closes it. By telnet's rules the 4000
    // bytes and the board output behind them are all still part of it.
    const QByteArray endless =
        QByteArray("\xff\xfa\x2c\x65", 4) + QByteArray(4000, 'a') + "board output\r\n";
    ScriptedServer::Script script;
    if (afterOpen) {
        // The server consents at once and sends the endless part 600 ms later, when the port is
        // already open.
        script.first = kDoComPort;
        script.later = endless;
        script.laterMs = 600;
    } else {
        // No consent is sent here, so the port is still negotiating when the limit is passed.
        script.first = endless;
    }
    ScriptedServer server(script);
    QVERIFY(server.begin());

    WatchedPort watched;
    watched.port.setDevice(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
    watched.port.open();
    QTRY_COMPARE_WITH_TIMEOUT(watched.failed.count(), 1, 8000);
    QVERIFY2(watched.failure().contains(QStringLiteral("longo demais")),
             qPrintable(watched.failure()));
    // Tells the two rows apart: the failure comes after an open in one, instead of it in the
    // other.
    QCOMPARE(watched.opened.count(), afterOpen ? 1 : 0);
    QVERIFY(!watched.port.isOpen());
}

// A TLS server reached with rfc2217:// is named as such, with the address to use.
void TestRemotePort::plainToTlsServer()
{
    ServerCertificate certificate;
    QVERIFY2(certificate.make(), qPrintable(certificate.authority.errorString()));
    ScriptedServer::Script script;
    script.first = kDoComPort;
    script.certFile = certificate.site.certFile;
    script.keyFile = certificate.site.keyFile;
    ScriptedServer server(script);
    QVERIFY(server.begin());

    // No options are set: a plain connection does not use an authority, and loopback needs no
    // consent.
    WatchedPort watched;
    watched.port.setDevice(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
    watched.port.open();
    // The server waits for a TLS greeting that never comes, or drops the connection.
    QTest::qWait(RemoteSerialPort::kGreetingWaitMs + 700);
    // If the server has not dropped the connection by itself, the end of the open is brought about
    // by hand instead of waiting for the full bound.
    if (watched.failed.isEmpty())
        watched.port.remoteOpenTimer();
    QTRY_COMPARE(watched.failed.count(), 1);
    QVERIFY2(
        watched.failure().contains(QStringLiteral("rfc2217s://127.0.0.1:%1").arg(server.port())),
        qPrintable(watched.failure()));
    // No TLS was attempted, so a hint about certificates would send the operator the wrong way.
    QVERIFY2(!watched.failure().contains(QStringLiteral("certificado")),
             qPrintable(watched.failure()));
}

void TestRemotePort::closedHintsFitTheScheme_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("mentionsCertificate");

    QTest::newRow("plain: no client certificate to ask for") << false << false;
    QTest::newRow("TLS: the server may want one") << true << true;
}

// A server that closes the connection before the negotiation: a client certificate is a
// cause only over TLS.
void TestRemotePort::closedHintsFitTheScheme()
{
    QFETCH(bool, tls);
    QFETCH(bool, mentionsCertificate);

    ServerCertificate certificate;
    ScriptedServer::Script script;
    RemoteOptions options;
    if (tls) {
        QVERIFY2(certificate.make(), qPrintable(certificate.authority.errorString()));
        options.caFile = certificate.authority.caFile();
    }
    QSslServer sslServer;
    QTcpServer plainServer;
    // QSslServer is a QTcpServer, so from here on both rows share the same code and differ only in
    // the socket the server hands out.
    QTcpServer *server = tls ? &sslServer : &plainServer;
    if (tls) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(
            QSslCertificate::fromPath(certificate.site.certFile));
        QFile keyFile(certificate.site.keyFile);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        sslServer.setSslConfiguration(configuration);
    }
    QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    // For TLS this signal comes after the handshake, so the connection is closed when it is
    // already encrypted and the port cannot take it for a failed handshake.
    connect(server, &QTcpServer::pendingConnectionAvailable, server, [server] {
        QTcpSocket *socket = server->nextPendingConnection();
        // An empty line is data without any telnet option, so it settles nothing in the
        // negotiation.
        socket->write("\r\n");
        socket->flush();
        // disconnectFromHost() lets pending bytes go out before closing, so the port does receive
        // the line first.
        socket->disconnectFromHost();
    });

    WatchedPort watched;
    watched.port.setRemoteOptions(options);
    watched.port.setDevice(QStringLiteral("%1://127.0.0.1:%2")
                               .arg(tls ? "rfc2217s" : "rfc2217")
                               .arg(server->serverPort()));
    watched.port.open();
    QTRY_COMPARE_WITH_TIMEOUT(watched.failed.count(), 1, 8000);
    QVERIFY2(watched.failure().contains(QStringLiteral("encerrou a conexão")),
             qPrintable(watched.failure()));
    // Checked both ways: the hint must be there over TLS and must be absent over plain.
    QCOMPARE(watched.failure().contains(QStringLiteral("certificado")), mentionsCertificate);
}

// Every reason TLS or the socket can give reaches the operator in Portuguese, never as Qt's
// English text.
void TestRemotePort::causesArePortuguese()
{
    // The codes are consecutive, so counting covers them up to the last. NoError is no reason and
    // is left out; UnspecifiedError is -1 and lies below the range.
    for (int code = QSslError::NoError + 1; code <= QSslError::OcspStatusUnknown; ++code) {
        const QSslError error{QSslError::SslError(code)};
        const QString reason = RemoteSerialPort::certificateReason(error, QStringLiteral("site"));
        // A code without a text of its own that fell back on Qt's errorString() would be caught by
        // the comparison; one with no text at all, by the check for empty.
        QVERIFY2(!reason.isEmpty() && reason != error.errorString(),
                 qPrintable(QStringLiteral("%1: %2").arg(code).arg(reason)));
    }
    // Starts at ConnectionRefusedError, which is 0, so UnknownSocketError with its -1 is not part
    // of the loop.
    for (int code = QAbstractSocket::ConnectionRefusedError;
         code <= QAbstractSocket::OperationError; ++code) {
        const auto error = QAbstractSocket::SocketError(code);
        const QString cause = RemoteSerialPort::socketCause(error);
        // A bare code has no Qt text to compare with, so the English word is looked for instead.
        // The Portuguese "erro" does not match "error".
        QVERIFY2(!cause.isEmpty() && !cause.contains(QStringLiteral("error"), Qt::CaseInsensitive),
                 qPrintable(QStringLiteral("%1: %2").arg(code).arg(cause)));
    }
}
