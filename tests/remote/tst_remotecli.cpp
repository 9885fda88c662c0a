// The colvetra command with a network address for PORTA, as an operator types it: read and
// write a board behind ser2net over TLS with --ca, what the options refuse, and the console
// told of an untrusted certificate when it reconnects. The program is
// the one installed, on the board's own timings: its write is the proof that those work
// through a network server (the other tests of boards behind ser2net run faster ones).

#include "boardsim.h"
#include "colvetraprocess.h"
#include "delayproxy.h"
#include "ser2netserver.h"
#include "siteboard.h"
#include "testauthority.h"
#include "testdata.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

namespace {

QString describe(const Finished &result)
{
    return QStringLiteral("ended %1, status %2\nout: %3\nerr: %4")
        .arg(result.ended)
        .arg(result.exitCode)
        .arg(QString::fromUtf8(result.out), QString::fromUtf8(result.err));
}

} // namespace

class TestRemoteCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readOverTls();
    void writeOverTls();
    void refused_data();
    void refused();
    void consoleTellsAnUntrustedCertificateOnReconnect();

private:
    TestAuthority m_authority;
    TestAuthority::Issued m_site;
    QTemporaryDir m_home;
};

void TestRemoteCli::initTestCase()
{
    QVERIFY2(m_authority.create(), qPrintable(m_authority.errorString()));
    m_site = m_authority.issue(QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1")});
    QVERIFY2(!m_site.certFile.isEmpty(), qPrintable(m_authority.errorString()));
}

void TestRemoteCli::readOverTls()
{
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(siteBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}}),
             qPrintable(server.errorString()));

    QProcess process;
    startColvetra(
        process,
        {QStringLiteral("read"), server.address(), QStringLiteral("--ca"), m_authority.caFile()},
        m_home.path());
    const Finished result = waitForColvetra(process, 20000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    const QStringList lines =
        QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(QStringLiteral("Indicativo: PY0XYZ")), qPrintable(describe(result)));
    QVERIFY2(lines.contains(QStringLiteral("Rab: 75")), qPrintable(describe(result)));
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
}

void TestRemoteCli::writeOverTls()
{
    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}}),
             qPrintable(server.errorString()));

    QProcess process;
    startColvetra(process,
                  {QStringLiteral("write"), testDataPath(QStringLiteral("other.bk")),
                   server.address(), QStringLiteral("--ca"), m_authority.caFile()},
                  m_home.path());
    const Finished result = waitForColvetra(process, 30000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QVERIFY2(result.out.startsWith("Novas configurações gravadas!"), qPrintable(describe(result)));
    QCOMPARE(sim.storedRecord(), testData(QStringLiteral("other.record")));
    QCOMPARE(sim.log().records, QList<QByteArray>{testData(QStringLiteral("other.record"))});
}

void TestRemoteCli::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");

    // Nothing listens on 192.0.2.1 (a documentation address): a connection attempt would
    // time out, so a quick refusal shows none was made.
    QTest::newRow("plain beyond this machine without --insecure")
        << QStringList{"read", "rfc2217://192.0.2.1:3333"} << 1
        << "rfc2217://192.0.2.1:3333\nA conexão rfc2217:// não é criptografada";
    QTest::newRow("TLS server not vouched for without --ca")
        << QStringList{"read", "SERVER"} << 1 << "Impressão digital SHA-256: ";
    QTest::newRow("client certificate unreadable")
        << QStringList{"console", "SERVER", "--cert", "/nonexistent/operator.crt"} << 1
        << "Não foi possível ler o arquivo \"/nonexistent/operator.crt\": o arquivo não existe.";
    QTest::newRow("--key without --cert") << QStringList{"read", "SERVER", "--key", "operator.key"}
                                          << 2 << "read: --key precisa de --cert";
    QTest::newRow("--ca empty") << QStringList{"write", "a.bk", "SERVER", "--ca", ""} << 2
                                << "write: --ca vazio";
    QTest::newRow("--insecure on show") << QStringList{"show", "a.bk", "--insecure"} << 2
                                        << "a opção --insecure não vale para show";
}

void TestRemoteCli::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, says);

    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}}),
             qPrintable(server.errorString()));
    arguments.replaceInStrings(QStringLiteral("SERVER"), server.address());

    QProcess process;
    startColvetra(process, arguments, m_home.path());
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == status, qPrintable(describe(result)));
    QVERIFY2(QString::fromUtf8(result.err).contains(says), qPrintable(describe(result)));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(sim.log().bytes, QByteArray());
}

// The console keeps waiting for the site when, behind the same address, a server with a
// certificate that is not trusted answers: standard error says why once, however often it
// is tried, and standard output keeps only the board's bytes.
void TestRemoteCli::consoleTellsAnUntrustedCertificateOnReconnect()
{
    const TestAuthority::Issued impostor =
        m_authority.selfSigned(QStringLiteral("impostor"), {QStringLiteral("IP:127.0.0.1")});
    QVERIFY2(!impostor.certFile.isEmpty(), qPrintable(m_authority.errorString()));
    BoardSim sim(siteBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer site;
    QVERIFY2(site.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}}),
             qPrintable(site.errorString()));
    DelayProxy relay;
    QVERIFY(relay.listen(site.port(), 1));
    const QString address = QStringLiteral("rfc2217s://127.0.0.1:%1").arg(relay.port());

    QProcess process;
    startColvetra(process,
                  {QStringLiteral("console"), address, QStringLiteral("--ca"), m_authority.caFile(),
                   QStringLiteral("--reconnect")},
                  m_home.path());
    QByteArray out;
    QByteArray err;
    const auto gather = [&] {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    };
    QTRY_VERIFY_WITH_TIMEOUT((gather(), out.contains(sim.storedRecord())), 10000);

    Ser2NetServer other;
    QVERIFY2(other.startTls(sim.devicePath(), {impostor.certFile, impostor.keyFile, {}}),
             qPrintable(other.errorString()));
    relay.setTarget(other.port());
    site.kill();
    // Retried a second and two seconds after the loss; a fourth connection comes only once
    // the third was refused.
    QTRY_VERIFY_WITH_TIMEOUT(relay.connections() >= 4, 15000);
    process.terminate();
    const Finished result = waitForColvetra(process, 5000);
    gather();
    err += result.err;
    out += result.out;
    const QString says = QString::fromUtf8(err);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(says));
    QCOMPARE(
        says.count(QStringLiteral("O certificado do servidor %1 não é confiável").arg(address)), 1);
    QVERIFY2(says.contains(QStringLiteral("Impressão digital SHA-256: ") +
                           QString::fromLatin1(QSslCertificate::fromPath(impostor.certFile)
                                                   .value(0)
                                                   .digest(QCryptographicHash::Sha256)
                                                   .toHex(':')
                                                   .toUpper())),
             qPrintable(says));
    QVERIFY(!out.contains("certificado"));
}

QTEST_GUILESS_MAIN(TestRemoteCli)
#include "tst_remotecli.moc"
