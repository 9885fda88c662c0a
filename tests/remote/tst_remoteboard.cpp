// The board link through a remote port, in real time (at a quarter of the board's timings):
// ser2net on loopback with the board simulator behind it, plain and TLS (a test authority made
// with openssl), directly and through a relay that adds 200 ms each way (on the board's
// timings; as much less as the ticks are here). Read, write with its read-back, the debug
// console, and the failures an operator meets: a refused connection, a server that dies in
// the middle of a write, certificates that must be refused (also when the debug connection
// comes back), a server that keeps dropping the debug connection.

#include "boardlink.h"
#include "boardsim.h"
#include "consolebuffer.h"
#include "delayproxy.h"
#include "quickboard.h"
#include "readcycle.h"
#include "record.h"
#include "remoteoptions.h"
#include "scriptedserver.h"
#include "ser2netserver.h"
#include "serialport.h"
#include "siteboard.h"
#include "testauthority.h"
#include "testdata.h"
#include "writecycle.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvetra;

namespace {

const QString kBanner = QStringLiteral("COLVETRA 1 - controladora de repetidora");

QString fingerprintOf(const QString &certFile)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certFile);
    if (certificates.isEmpty())
        return {};
    return QString::fromLatin1(
        certificates.first().digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// What a spy of a text signal caught first, to show why a check failed.
QByteArray firstText(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QByteArray() : spy.first().first().toString().toUtf8();
}

} // namespace

class TestRemoteBoard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void read_data();
    void read();
    void write_data();
    void write();
    void console();
    void refused();
    void serverClosesMidWrite();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void clientCertificateRequired();
    void flappingServerIsTriedLessOften();
    void untrustedCertificateOnReconnectIsTold();

private:
    void siteRows();
    // Starts ser2net in front of the simulator (TLS with the authority's certificate for
    // 127.0.0.1 when tls), behind a delaying relay when delayMs > 0; the address to open.
    QString startSite(BoardSim &sim, Ser2NetServer &server, bool tls, int delayMs);
    // What a link needs to trust that certificate.
    RemoteOptions siteOptions() const;

    TestAuthority m_authority;
    TestAuthority::Issued m_serverCert;
    std::unique_ptr<DelayProxy> m_proxy;
    QTemporaryDir m_home;
};

void TestRemoteBoard::initTestCase()
{
    QVERIFY2(m_authority.create(), qPrintable(m_authority.errorString()));
    m_serverCert = m_authority.issue(
        QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")});
    QVERIFY2(!m_serverCert.certFile.isEmpty(), qPrintable(m_authority.errorString()));
}

void TestRemoteBoard::cleanup()
{
    m_proxy.reset();
}

void TestRemoteBoard::siteRows()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("plain") << false << 0;
    QTest::newRow("TLS") << true << 0;
    QTest::newRow("plain, 200 ms each way") << false << 200;
    QTest::newRow("TLS, 200 ms each way") << true << 200;
}

RemoteOptions TestRemoteBoard::siteOptions() const
{
    RemoteOptions options;
    options.caFile = m_authority.caFile();
    return options;
}

QString TestRemoteBoard::startSite(BoardSim &sim, Ser2NetServer &server, bool tls, int delayMs)
{
    if (!sim.start()) {
        qWarning("%s", qPrintable(sim.errorString()));
        return {};
    }
    const bool started =
        tls ? server.startTls(sim.devicePath(), {m_serverCert.certFile, m_serverCert.keyFile, {}})
            : server.start(sim.devicePath());
    if (!started) {
        qWarning("%s", qPrintable(server.errorString()));
        return {};
    }
    if (delayMs <= 0)
        return server.address();
    // As slow against the ticks as the board's timings make it.
    m_proxy = std::make_unique<DelayProxy>();
    if (!m_proxy->listen(server.port(), delayMs / kQuickDivisor))
        return {};
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls ? QStringLiteral("rfc2217s") : QStringLiteral("rfc2217"))
        .arg(m_proxy->port());
}

void TestRemoteBoard::read_data()
{
    siteRows();
}

void TestRemoteBoard::read()
{
    QFETCH(bool, tls);
    QFETCH(int, delayMs);

    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(siteBoard(quickBoard(options), delayMs / kQuickDivisor));
    Ser2NetServer server;
    const QString address = startSite(sim, server, tls, delayMs);
    QVERIFY(!address.isEmpty());

    BoardLink link(quickTiming());
    link.setRemoteOptions(siteOptions());
    QSignalSpy read(&link, &BoardLink::settingsRead);
    QSignalSpy failed(&link, &BoardLink::failed);
    link.startRead(address);
    QVERIFY(link.isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(read.count(), 1, 10000);
    QCOMPARE(read.first().first().toByteArray(), options.record);
    QVERIFY(!link.isBusy());
    QCOMPARE(failed.count(), 0);
    QVERIFY(!link.boardPort()->isOpen());
    QVERIFY(link.console()->text().contains(kBanner));
    // One restart, nothing sent to the board, and the server let the device go.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 3000);
    if (m_proxy)
        QCOMPARE(m_proxy->connections(), 1);
}

void TestRemoteBoard::write_data()
{
    siteRows();
}

void TestRemoteBoard::write()
{
    QFETCH(bool, tls);
    QFETCH(int, delayMs);

    BoardSim sim(siteBoard(quickBoard(), delayMs / kQuickDivisor));
    Ser2NetServer server;
    const QString address = startSite(sim, server, tls, delayMs);
    QVERIFY(!address.isEmpty());
    const QByteArray before = sim.storedRecord();
    const QByteArray sent = testData(QStringLiteral("other.record"));

    BoardLink link(quickTiming());
    link.setRemoteOptions(siteOptions());
    link.setBackupFolder(
        m_home.filePath(QStringLiteral("backups-%1").arg(QTest::currentDataTag())));
    link.setHistoryRoot(m_home.filePath(QStringLiteral("history-%1").arg(QTest::currentDataTag())));
    link.setSettingsSource([&] { return record::parse(sent); });
    QSignalSpy confirmed(&link, &BoardLink::writeConfirmed);
    QSignalSpy refused(&link, &BoardLink::writeRefused);
    QSignalSpy failed(&link, &BoardLink::failed);
    link.startWrite(address);
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 20000);
    QVERIFY2(failed.isEmpty(), firstText(failed).constData());
    QVERIFY2(refused.isEmpty(), firstText(refused).constData());
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(confirmed.first().first().toString().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Novas configurações gravadas!"));
    // The record went in one piece, the board keeps it, and it restarted for the write and
    // for the read-back.
    QCOMPARE(sim.log().records, QList<QByteArray>{sent});
    QCOMPARE(sim.log().requests, 1);
    QCOMPARE(sim.storedRecord(), sent);
    QCOMPARE(sim.log().opens, 2);
    QVERIFY(sim.storedRecord() != before);
    if (m_proxy)
        QCOMPARE(m_proxy->connections(), 2);
}

void TestRemoteBoard::console()
{
    BoardSim sim(siteBoard(quickBoard()));
    Ser2NetServer server;
    const QString address = startSite(sim, server, true, 0);
    QVERIFY(!address.isEmpty());

    BoardLink link(quickTiming());
    link.setRemoteOptions(siteOptions());
    QSignalSpy debugFailed(&link, &BoardLink::debugFailed);
    link.openDebug(address);
    QTRY_VERIFY(link.debugPort()->isOpen());
    QTRY_VERIFY(link.console()->text().contains(QString::fromLatin1(sim.storedRecord())));
    QVERIFY(link.console()->text().startsWith(kBanner));
    QCOMPARE(sim.log().opens, 1);
    QVERIFY(!link.isBusy());
    QCOMPARE(debugFailed.count(), 0);
}

void TestRemoteBoard::refused()
{
    BoardLink link(quickTiming());
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2NetServer::freePort());
    QSignalSpy failed(&link, &BoardLink::failed);
    QSignalSpy read(&link, &BoardLink::settingsRead);
    link.startRead(address); // under way: the refusal comes later
    QVERIFY(link.isBusy());
    QTRY_COMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QCOMPARE(text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Could not open device ") + address);
    QVERIFY2(text.contains(QStringLiteral("A conexão foi recusada por ") + address),
             qPrintable(text));
    QVERIFY(!link.isBusy());
    QVERIFY(!link.readCycle()->connectClock()->isActive());
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(read.count(), 0);
}

void TestRemoteBoard::serverClosesMidWrite()
{
    BoardSim sim(siteBoard(quickBoard()));
    Ser2NetServer server;
    const QString address = startSite(sim, server, true, 0);
    QVERIFY(!address.isEmpty());
    // The site loses power as the board agrees to take the record.
    connect(&sim, &BoardSim::requestReceived, &server, &Ser2NetServer::kill);

    BoardLink link(quickTiming());
    link.setRemoteOptions(siteOptions());
    link.setBackupFolder(m_home.filePath(QStringLiteral("backups-cut")));
    link.setHistoryRoot(m_home.filePath(QStringLiteral("history-cut")));
    link.setSettingsSource([] { return record::parse(testData(QStringLiteral("other.record"))); });
    QSignalSpy confirmed(&link, &BoardLink::writeConfirmed);
    QSignalSpy refused(&link, &BoardLink::writeRefused);
    QSignalSpy failed(&link, &BoardLink::failed);
    link.startWrite(address);
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 10000);
    QCOMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(
        text.contains(QStringLiteral("A comunicação com a porta %1 foi interrompida").arg(address)),
        qPrintable(text));
    QCOMPARE(confirmed.count(), 0);
    QCOMPARE(refused.count(), 0);
    QVERIFY(!link.boardPort()->isOpen());
    QVERIFY(!link.writeCycle()->gravarConfClock()->isActive());
    QVERIFY(!link.writeCycle()->disconnectClock()->isActive());
    QCOMPARE(sim.log().records, QList<QByteArray>());
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
}

void TestRemoteBoard::untrustedCertificate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("caGiven");
    QTest::addColumn<QString>("reason");

    QTest::newRow("issued for another name")
        << "other name" << true << "ele não foi emitido para 127.0.0.1";
    QTest::newRow("signed by itself")
        << "self-signed" << true << "nenhuma autoridade certificadora conhecida o assina";
    QTest::newRow("authority not given")
        << "site" << false << "nenhuma autoridade certificadora conhecida o assina";
}

void TestRemoteBoard::untrustedCertificate()
{
    QFETCH(QString, kind);
    QFETCH(bool, caGiven);
    QFETCH(QString, reason);

    TestAuthority::Issued certificate = m_serverCert;
    if (kind == QLatin1String("other name")) {
        certificate = m_authority.issue(QStringLiteral("elsewhere"),
                                        {QStringLiteral("DNS:elsewhere.example.invalid")});
    } else if (kind == QLatin1String("self-signed")) {
        certificate =
            m_authority.selfSigned(QStringLiteral("impostor"), {QStringLiteral("IP:127.0.0.1")});
    }
    QVERIFY2(!certificate.certFile.isEmpty(), qPrintable(m_authority.errorString()));
    const QString fingerprint = fingerprintOf(certificate.certFile);
    QCOMPARE(fingerprint.size(), 32 * 3 - 1);

    BoardSim sim(siteBoard(quickBoard()));
    QVERIFY(sim.start());
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {certificate.certFile, certificate.keyFile, {}}),
             qPrintable(server.errorString()));
    RemoteOptions options;
    if (caGiven)
        options.caFile = m_authority.caFile();

    BoardLink link(quickTiming());
    link.setRemoteOptions(options);
    QSignalSpy failed(&link, &BoardLink::failed);
    QSignalSpy read(&link, &BoardLink::settingsRead);
    link.startRead(server.address());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    const QString text = failed.first().first().toString();
    QVERIFY2(
        text.contains(
            QStringLiteral("O certificado do servidor %1 não é confiável").arg(server.address())),
        qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Impressão digital SHA-256: ") + fingerprint),
             qPrintable(text));
    QVERIFY(!link.isBusy());
    QCOMPARE(read.count(), 0);
    // Nothing reached the board.
    QCOMPARE(sim.log().bytes, QByteArray());
}

void TestRemoteBoard::clientCertificateRequired()
{
    // A server that asks for a client certificate (ser2net's "clientauth") and gets none.
    BoardSim sim(siteBoard(quickBoard()));
    QVERIFY(sim.start());
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(),
                             {m_serverCert.certFile, m_serverCert.keyFile, m_authority.caFile()}),
             qPrintable(server.errorString()));
    RemoteOptions options;
    options.caFile = m_authority.caFile();

    BoardLink link(quickTiming());
    link.setRemoteOptions(options);
    QSignalSpy failed(&link, &BoardLink::failed);
    QSignalSpy read(&link, &BoardLink::settingsRead);
    link.startRead(server.address());
    QTRY_VERIFY_WITH_TIMEOUT(!link.isBusy(), 12000);
    QCOMPARE(read.count(), 0);
    QCOMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.startsWith(QStringLiteral("Could not open device ") + server.address()),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("certificado do cliente")), qPrintable(text));
    QCOMPARE(sim.log().bytes, QByteArray());
}

void TestRemoteBoard::flappingServerIsTriedLessOften()
{
    // It agrees to the COM-PORT-OPTION at once, so each connection opens, and drops it 200 ms
    // later, again and again.
    ScriptedServer::Script script;
    script.first = QByteArray::fromHex("fffd2c"); // IAC DO COM-PORT-OPTION
    script.dropAfterMs = 200;
    ScriptedServer server(script);
    QVERIFY(server.begin());
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());

    BoardLink link(quickTiming());
    link.setReconnecting(true);
    QSignalSpy back(&link, &BoardLink::debugReconnected);
    QSignalSpy debugFailed(&link, &BoardLink::debugFailed);
    link.openDebug(address);
    QTRY_COMPARE(link.debugState(), BoardLink::DebugState::Open);

    // Each wait is cut short by hand: what counts is how long the link meant to wait.
    QTimer *retry = link.debugRetryTimer();
    QList<int> waits;
    for (int i = 0; i < 7; ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(retry->isActive(), 5000);
        waits << retry->interval();
        link.retryDebug();
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), i + 1, 5000);
    }
    QCOMPARE(waits, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    QCOMPARE(server.connections(), 8);
    QCOMPARE(debugFailed.count(), 0);
}

// The debug connection is lost and, behind the same address, a server with another certificate
// answers: it is refused, as a first open would be, and the console says why, once for each
// certificate however often it is tried.
void TestRemoteBoard::untrustedCertificateOnReconnectIsTold()
{
    const TestAuthority::Issued impostor =
        m_authority.selfSigned(QStringLiteral("impostor"), {QStringLiteral("IP:127.0.0.1")});
    const TestAuthority::Issued elsewhere = m_authority.issue(
        QStringLiteral("elsewhere"), {QStringLiteral("DNS:elsewhere.example.invalid")});
    QVERIFY2(!impostor.certFile.isEmpty() && !elsewhere.certFile.isEmpty(),
             qPrintable(m_authority.errorString()));

    BoardSim sim(siteBoard(quickBoard()));
    QVERIFY(sim.start());
    Ser2NetServer site;
    QVERIFY2(site.startTls(sim.devicePath(), {m_serverCert.certFile, m_serverCert.keyFile, {}}),
             qPrintable(site.errorString()));
    DelayProxy relay; // the address the operator knows, whatever answers behind it
    QVERIFY(relay.listen(site.port(), 1));
    const QString address = QStringLiteral("rfc2217s://127.0.0.1:%1").arg(relay.port());

    BoardLink link(quickTiming());
    link.setRemoteOptions(siteOptions());
    link.setReconnecting(true);
    QSignalSpy lost(&link, &BoardLink::debugLost);
    QSignalSpy refused(&link, &BoardLink::debugRefused); // what the command line prints
    QSignalSpy debugFailed(&link, &BoardLink::debugFailed);
    link.openDebug(address);
    QTRY_VERIFY(link.console()->text().contains(QString::fromLatin1(sim.storedRecord())));

    const QString untrusted =
        QStringLiteral("O certificado do servidor %1 não é confiável").arg(address);
    const auto told = [&] { return int(link.console()->text().count(untrusted)); };
    QTimer *retry = link.debugRetryTimer();
    // One attempt, without waiting for the timer: done once it waits again.
    const auto attempt = [&] {
        link.retryDebug();
        return !retry->isActive() && QTest::qWaitFor([&] { return retry->isActive(); }, 10000);
    };

    Ser2NetServer selfSigned;
    QVERIFY2(selfSigned.startTls(sim.devicePath(), {impostor.certFile, impostor.keyFile, {}}),
             qPrintable(selfSigned.errorString()));
    relay.setTarget(selfSigned.port());
    site.kill();
    QTRY_COMPARE(lost.count(), 1);
    QTRY_VERIFY(retry->isActive());
    QVERIFY(attempt());
    QCOMPARE(link.debugState(), BoardLink::DebugState::Waiting);
    QCOMPARE(told(), 1);
    QVERIFY(link.console()->text().contains(QStringLiteral("Impressão digital SHA-256: ") +
                                            fingerprintOf(impostor.certFile)));
    QVERIFY(link.console()->text().contains(
        QStringLiteral("nenhuma autoridade certificadora conhecida o assina")));
    QCOMPARE(refused.count(), 1);
    const QString line = refused.first().first().toString();
    QVERIFY2(line.startsWith(QStringLiteral("--- ") + untrusted), qPrintable(line));
    QVERIFY2(line.contains(fingerprintOf(impostor.certFile)), qPrintable(line));
    QVERIFY(attempt());
    QVERIFY(attempt());
    QCOMPARE(told(), 1); // the same certificate: said once
    QCOMPARE(refused.count(), 1);

    Ser2NetServer otherName;
    QVERIFY2(otherName.startTls(sim.devicePath(), {elsewhere.certFile, elsewhere.keyFile, {}}),
             qPrintable(otherName.errorString()));
    relay.setTarget(otherName.port());
    QVERIFY(attempt());
    QCOMPARE(told(), 2); // another one: said again
    QCOMPARE(refused.count(), 2);
    QVERIFY(link.console()->text().contains(QStringLiteral("Impressão digital SHA-256: ") +
                                            fingerprintOf(elsewhere.certFile)));
    QVERIFY(link.console()->text().contains(QStringLiteral("ele não foi emitido para 127.0.0.1")));
    QVERIFY(attempt());
    QCOMPARE(told(), 2);

    // The trusted server is back: the connection comes back, and was never given up.
    Ser2NetServer again;
    QVERIFY2(again.startTls(sim.devicePath(), {m_serverCert.certFile, m_serverCert.keyFile, {}}),
             qPrintable(again.errorString()));
    relay.setTarget(again.port());
    link.retryDebug();
    QTRY_COMPARE_WITH_TIMEOUT(link.debugState(), BoardLink::DebugState::Open, 10000);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(debugFailed.count(), 0);
}

QTEST_GUILESS_MAIN(TestRemoteBoard)
#include "tst_remoteboard.moc"
