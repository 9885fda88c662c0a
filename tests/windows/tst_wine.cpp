// The Windows build under Wine, end to end: the board simulator runs here on a pseudo-terminal
// behind ser2net on loopback, and the Windows program (colvetra.com, from the folder that is
// zipped and installed) reads, writes and watches it through rfc2217:// and rfc2217s:// (TLS
// through Windows' Schannel, as Wine provides it); the window, built for Windows, reads it
// through "Porta Remota..."; the installer installs and uninstalls itself quietly. Wine runs
// in a private prefix (scripts/wine-run.sh), so nothing reaches this machine's desktop.

#include "boardsim.h"
#include "configfile.h"
#include "ser2netserver.h"
#include "testauthority.h"
#include "testdata.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvetra;

namespace {

const QString kFolder = QStringLiteral(COLVETRA_WINDOWS_FOLDER);
const QString kWineRoot = QStringLiteral(COLVETRA_WINE_ROOT);

struct Ran {
    bool ended = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString describe() const
    {
        return QStringLiteral("ended %1, status %2\nout: %3\nerr: %4")
            .arg(ended)
            .arg(exitCode)
            .arg(QString::fromUtf8(out), QString::fromUtf8(err));
    }
};

QString wineWindowsPath(const QString &unixPath)
{
    return QStringLiteral("Z:") + QString(unixPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A Windows program under Wine, with the test's event loop running meanwhile (the simulator
// and ser2net's relay live in this process).
void startWine(QProcess &process, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral("bash"));
    process.setArguments(QStringList{QStringLiteral(COLVETRA_WINE_RUN), kWineRoot, program} +
                         arguments);
    process.start();
}

Ran waitWine(QProcess &process, int timeoutMs)
{
    Ran ran;
    if (process.state() != QProcess::NotRunning) {
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(timeoutMs)) {
            process.kill();
            process.waitForFinished(3000);
            ran.out = process.readAllStandardOutput();
            ran.err = process.readAllStandardError();
            return ran;
        }
    }
    ran.ended = process.exitStatus() == QProcess::NormalExit;
    ran.exitCode = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

Ran runWine(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    startWine(process, program, arguments);
    return waitWine(process, timeoutMs);
}

QString colvetraCom()
{
    return kFolder + QStringLiteral("/colvetra.com");
}

QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out)
        .remove(QLatin1Char('\r'))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The user folders of the prefix (Wine names the user as this machine's).
QStringList prefixFiles(const QString &under, const QString &pattern)
{
    QStringList found;
    QDirIterator it(kWineRoot + QStringLiteral("/prefix/drive_c/users"), {pattern}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(under))
            found << path;
    }
    return found;
}

} // namespace

class TestWine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void read_data();
    void read();
    void write_data();
    void write();
    void console();
    void sheet();
    void ellipticClientKeyRefused();
    void comPortThatNeverAnswers();
    void window();
    void installer();

private:
    std::unique_ptr<Ser2NetServer> serve(const BoardSim &sim, bool tls);
    QString comTarget() const;
    bool stopWineServer();
    void pointComAt(const QString &device);
    QStringList trust(bool tls) const;

    TestAuthority m_authority;
    TestAuthority::Issued m_site;
    QTemporaryDir m_scratch;
};

void TestWine::initTestCase()
{
    QVERIFY2(QFile::exists(colvetraCom()), qPrintable(colvetraCom()));
    QVERIFY(m_scratch.isValid());
    QVERIFY2(m_authority.create(), qPrintable(m_authority.errorString()));
    m_site = m_authority.issue(QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1")});
    QVERIFY2(!m_site.certFile.isEmpty(), qPrintable(m_authority.errorString()));
    // The first start of a prefix takes Wine a while; it happens here, not in a test's time.
    const Ran version = runWine(colvetraCom(), {QStringLiteral("--version")}, 300000);
    QVERIFY2(version.ended && version.exitCode == 0, qPrintable(version.describe()));
    QVERIFY2(version.out.startsWith("colvetra " COLVETRA_VERSION), qPrintable(version.describe()));

    // Wine's crypt32 ignores the authorities Qt gives Schannel for one connection (--ca): the
    // test authority goes where a site's administrator would put it, the user's root store,
    // as a serialized certificate (property 32, the certificate's DER).
    const QSslCertificate ca = QSslCertificate::fromPath(m_authority.caFile()).value(0);
    QVERIFY(!ca.isNull());
    const QByteArray der = ca.toDer();
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint32(32) << quint32(1) << quint32(der.size());
    blob += der;
    const QString thumbprint =
        QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex())
            .toUpper();
    const Ran trusted =
        runWine(QStringLiteral("reg"),
                {QStringLiteral("add"),
                 QStringLiteral("HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\"
                                "Certificates\\") +
                     thumbprint,
                 QStringLiteral("/v"), QStringLiteral("Blob"), QStringLiteral("/t"),
                 QStringLiteral("REG_BINARY"), QStringLiteral("/d"),
                 QString::fromLatin1(blob.toHex()), QStringLiteral("/f")});
    QVERIFY2(trusted.ended && trusted.exitCode == 0, qPrintable(trusted.describe()));

    // COM1 is whatever device the link the tests point it at names; Wine lists it once its
    // server starts again.
    const QString com1 = kWineRoot + QStringLiteral("/prefix/dosdevices/com1");
    QFile::remove(com1);
    QVERIFY(QFile::link(comTarget(), com1));
    const Ran mapped = runWine(
        QStringLiteral("reg"),
        {QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Wine\\Ports"), QStringLiteral("/v"),
         QStringLiteral("COM1"), QStringLiteral("/d"), comTarget(), QStringLiteral("/f")});
    QVERIFY2(mapped.ended && mapped.exitCode == 0, qPrintable(mapped.describe()));
    QVERIFY(stopWineServer());
}

// Ends the prefix's Wine server and whatever still runs under it. A server keeps one desktop
// for all its programs: one that the command-line tests started, without a display, has no
// desktop a window can be made on.
bool TestWine::stopWineServer()
{
    QProcess stop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), kWineRoot + QStringLiteral("/prefix"));
    stop.setProcessEnvironment(env);
    stop.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    return stop.waitForFinished(30000);
}

QString TestWine::comTarget() const
{
    return kWineRoot + QStringLiteral("/com1-device");
}

void TestWine::pointComAt(const QString &device)
{
    QFile::remove(comTarget());
    QVERIFY(QFile::link(device, comTarget()));
}

std::unique_ptr<Ser2NetServer> TestWine::serve(const BoardSim &sim, bool tls)
{
    auto server = std::make_unique<Ser2NetServer>();
    const bool started =
        tls ? server->startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}})
            : server->start(sim.devicePath());
    if (!started) {
        qWarning("%s", qPrintable(server->errorString()));
        return {};
    }
    return server;
}

QStringList TestWine::trust(bool tls) const
{
    if (!tls)
        return {};
    return {QStringLiteral("--ca"), wineWindowsPath(m_authority.caFile())};
}

void TestWine::read_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("rfc2217") << false;
    QTest::newRow("rfc2217s, test authority trusted") << true;
}

// Reads the board and saves its record in a .bk file.
void TestWine::read()
{
    QFETCH(bool, tls);
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const auto server = serve(sim, tls);
    QVERIFY(server);

    const QString saved = m_scratch.filePath(QStringLiteral("read-%1.bk").arg(tls));
    const Ran ran =
        runWine(colvetraCom(), QStringList{QStringLiteral("read"), server->address(),
                                           QStringLiteral("-o"), wineWindowsPath(saved)} +
                                   trust(tls));
    QVERIFY2(ran.ended && ran.exitCode == 0, qPrintable(ran.describe()));
    QVERIFY2(lines(ran.out).contains(QStringLiteral("Indicativo: PY0XYZ")),
             qPrintable(ran.describe()));
    QCOMPARE(fileContent(saved), testData(QStringLiteral("other.bk")));
    QCOMPARE(sim.log().opens, 1);
}

void TestWine::write_data()
{
    read_data();
}

// Writes a .bk file to the board: confirmed by reading it back, the board's old record kept
// as a backup in the port's history, in the user's local application data.
void TestWine::write()
{
    QFETCH(bool, tls);
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QByteArray before = sim.storedRecord();
    const auto server = serve(sim, tls);
    QVERIFY(server);
    const QString history = QStringLiteral("AppData/Local/colvetra/history");
    const QStringList entriesBefore = prefixFiles(history, QStringLiteral("*.bk"));

    const Ran ran = runWine(colvetraCom(),
                            QStringList{QStringLiteral("write"),
                                        wineWindowsPath(testDataPath(QStringLiteral("other.bk"))),
                                        server->address()} +
                                trust(tls),
                            90000);
    QVERIFY2(ran.ended && ran.exitCode == 0, qPrintable(ran.describe()));
    QVERIFY2(ran.out.startsWith("Novas configurações gravadas!"), qPrintable(ran.describe()));
    QCOMPARE(sim.storedRecord(), testData(QStringLiteral("other.record")));

    QStringList added = prefixFiles(history, QStringLiteral("*.bk"));
    for (const QString &old : entriesBefore)
        added.removeAll(old);
    // The history holds the record the board had before and the one sent, each as a .bk file
    // holds one.
    QByteArrayList records;
    for (const QString &entry : std::as_const(added))
        records << configfile::decodeFile(fileContent(entry), entry).left(record::kLength);
    QCOMPARE(records.size(), 2);
    QVERIFY2(records.contains(before), qPrintable(added.join(QLatin1Char('\n'))));
    QVERIFY(records.contains(testData(QStringLiteral("other.record"))));
}

// The console copies what the board prints, accents and all, until it is stopped.
void TestWine::console()
{
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const auto server = serve(sim, false);
    QVERIFY(server);

    QProcess process;
    startWine(process, colvetraCom(), {QStringLiteral("console"), server->address()});
    const QByteArray boot = sim.bootOutput();
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains(boot.right(40)),
                             30000);
    process.kill();
    process.waitForFinished(5000);
    QCOMPARE(out.left(boot.size()), boot);
}

// Qt presents only RSA and DSA client keys through Schannel: an EC one is refused with a
// message before anything is sent (the same key works on Linux, see tst_remoteboard).
// The settings sheet is drawn by the Windows build with no display at all: its fonts come
// from the program's folder, and the PDF holds the settings' words, accents included.
void TestWine::sheet()
{
    const QString pdf = m_scratch.filePath(QStringLiteral("sheet.pdf"));
    const Ran ran =
        runWine(colvetraCom(),
                {QStringLiteral("sheet"), wineWindowsPath(testDataPath(QStringLiteral("other.bk"))),
                 QStringLiteral("-o"), wineWindowsPath(pdf)});
    QVERIFY2(ran.ended && ran.exitCode == 0, qPrintable(ran.describe()));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected :
         {QStringLiteral("Folha de Configurações"), QStringLiteral("Indicativo"),
          QStringLiteral("PY0XYZ"), QStringLiteral("Funcionamento da Repetidora")})
        QVERIFY2(page.contains(expected), qPrintable(expected + QStringLiteral("\n") + page));
    // The password (4826 in this file) is masked, in the list and in the record at the foot.
    // (pdftotext breaks the record's line at the callsign's run of spaces.)
    QVERIFY2(page.contains(QStringLiteral("Registro: 11PY0XYZ")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("105301010010060200600001800075030****001110")),
             qPrintable(page));
    QVERIFY2(!page.contains(QStringLiteral("4826")), qPrintable(page));
}

void TestWine::ellipticClientKeyRefused()
{
    const TestAuthority::Issued client =
        m_authority.issue(QStringLiteral("operator"), {}, /*client=*/true);
    QVERIFY2(!client.keyFile.isEmpty(), qPrintable(m_authority.errorString()));
    QVERIFY(fileContent(client.keyFile).contains("PRIVATE KEY"));
    const Ran ran =
        runWine(colvetraCom(), {QStringLiteral("read"), QStringLiteral("rfc2217s://127.0.0.1:9"),
                                QStringLiteral("--ca"), wineWindowsPath(m_authority.caFile()),
                                QStringLiteral("--cert"), wineWindowsPath(client.certFile),
                                QStringLiteral("--key"), wineWindowsPath(client.keyFile)});
    QVERIFY2(ran.ended && ran.exitCode == 1, qPrintable(ran.describe()));
    QVERIFY2(ran.err.contains("é de curva elíptica (EC), que o TLS do Windows não aceita"),
             qPrintable(ran.describe()));
}

// COM1 is listed; a port whose driver keeps the open waiting is reported after a bound, never
// hangs the program. Wine's driver waits so on a serial device with no modem-status events
// (a UART with nothing attached); on a pseudo-terminal it opens, but Qt then reads nothing.
void TestWine::comPortThatNeverAnswers()
{
    const QString uart = QStringLiteral("/dev/ttyS0");
    QFile probe(uart);
    if (!probe.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        QSKIP("no serial device here whose open Wine keeps waiting (/dev/ttyS0)");
    probe.close();
    pointComAt(uart);

    const Ran listed = runWine(colvetraCom(), {QStringLiteral("ports")});
    QVERIFY2(listed.ended && listed.exitCode == 0, qPrintable(listed.describe()));
    QVERIFY2(lines(listed.out).filter(QRegularExpression(QStringLiteral("^COM1\\b"))).size() == 1,
             qPrintable(listed.describe()));

    const Ran ran = runWine(colvetraCom(), {QStringLiteral("read"), QStringLiteral("COM1")}, 60000);
    QVERIFY2(ran.ended && ran.exitCode == 1, qPrintable(ran.describe()));
    QVERIFY2(ran.err.contains("A porta não respondeu ao ser aberta"), qPrintable(ran.describe()));
}

// The window, built for Windows, on Wine's own X11 driver: the address added through
// "Porta Remota..." joins the port box beside COM1, and "Ler Placa" fills the window from the
// board behind it. Its picture goes to the build folder (docs/window-windows.png is a copy).
void TestWine::window()
{
    // An X server of the test's own: Xvfb writes its display number on its standard output.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    QVERIFY2(xvfb.waitForStarted(5000), "Xvfb (package xvfb) is needed");
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 15000);
    const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
    const auto stopXvfb = qScopeGuard([&xvfb] {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    });

    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const auto server = serve(sim, false);
    QVERIFY(server);

    QProcessEnvironment env;
    env.insert(QStringLiteral("COLVETRA_REMOTE_ADDRESS"), server->address());
    env.insert(QStringLiteral("COLVETRA_EXPECTED_RECORD"),
               wineWindowsPath(testDataPath(QStringLiteral("other.record"))));
    env.insert(QStringLiteral("COLVETRA_PICTURE"),
               wineWindowsPath(QStringLiteral(COLVETRA_WINDOWS_PICTURE)));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("COLVETRA_EXPECTED_PORT"), QStringLiteral("COM1"));
    QVERIFY(stopWineServer());
    // The test's own report goes to a file: it shows whether the program started at all.
    const QString report = m_scratch.filePath(QStringLiteral("window-report.txt"));
    const QStringList arguments{QStringLiteral("-o"),
                                wineWindowsPath(report) + QStringLiteral(",txt")};
    Ran ran;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QFile::remove(report);
        QProcess process;
        startWine(process, QStringLiteral(COLVETRA_WINDOWS_WINDOW_TEST), arguments, env);
        ran = waitWine(process, 120000);
        // Under a loaded machine Wine has once ended the program before its first line, with
        // status 1 and nothing on either output; such a start is tried once more. A program
        // that started reports through its file, and its result stands.
        if (QFile::exists(report) || !ran.out.isEmpty() || !ran.err.isEmpty())
            break;
        qWarning("the window program ended before starting (status %d); trying once more",
                 ran.exitCode);
    }
    ran.out += fileContent(report);
    QVERIFY2(ran.ended && ran.exitCode == 0, qPrintable(ran.describe()));
    QVERIFY(QFile::exists(QStringLiteral(COLVETRA_WINDOWS_PICTURE)));
    QCOMPARE(sim.log().opens, 1);
}

// setup.exe /S /CurrentUser installs for this user alone: the program runs from its folder,
// .bk files are Colvetra's, the programs list names the uninstaller; the uninstaller takes
// all of it away again.
void TestWine::installer()
{
    const QString setup = QStringLiteral(COLVETRA_WINDOWS_SETUP);
    QVERIFY2(QFile::exists(setup), qPrintable(setup));
    const auto query = [](const QString &key) {
        return runWine(QStringLiteral("reg"), {QStringLiteral("query"), key});
    };
    const QString association = QStringLiteral("HKCU\\Software\\Classes\\.bk");
    const QString uninstallKey =
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Colvetra");
    QVERIFY2(query(association).exitCode != 0, "another program claims .bk in the prefix");

    const Ran installed = runWine(setup, {QStringLiteral("/S"), QStringLiteral("/CurrentUser")});
    QVERIFY2(installed.ended && installed.exitCode == 0, qPrintable(installed.describe()));
    const QStringList programs =
        prefixFiles(QStringLiteral("AppData/Local/Programs/Colvetra"), QStringLiteral("*.com"));
    QCOMPARE(programs.size(), 1);
    const QString folder = QFileInfo(programs.first()).absolutePath();
    for (const char *file :
         {"colvetra.exe", "Qt6Widgets.dll", "platforms/qwindows.dll", "tls/qschannelbackend.dll",
          "translations/qtbase_pt_BR.qm", "uninstall.exe"})
        QVERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(file)), file);

    const Ran version = runWine(programs.first(), {QStringLiteral("--version")});
    QVERIFY2(version.ended && version.exitCode == 0, qPrintable(version.describe()));
    QVERIFY(version.out.startsWith("colvetra " COLVETRA_VERSION));
    const Ran type = query(association);
    QVERIFY2(type.exitCode == 0 && type.out.contains("Colvetra"), qPrintable(type.describe()));
    const Ran listed = query(uninstallKey);
    QVERIFY2(listed.exitCode == 0 && listed.out.contains("uninstall.exe"),
             qPrintable(listed.describe()));

    // _?= keeps the uninstaller in place, so the run ends when it has finished.
    const Ran removed =
        runWine(folder + QStringLiteral("/uninstall.exe"),
                {QStringLiteral("/S"), QStringLiteral("_?=") + wineWindowsPath(folder)});
    QVERIFY2(removed.ended && removed.exitCode == 0, qPrintable(removed.describe()));
    QDir left(folder);
    left.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    // What remains is the uninstaller itself, which cannot delete itself when run with _?=.
    QCOMPARE(left.entryList(),
             left.exists() ? QStringList{QStringLiteral("uninstall.exe")} : QStringList{});
    QVERIFY(query(association).exitCode != 0);
    QVERIFY(query(uninstallKey).exitCode != 0);
}

QTEST_GUILESS_MAIN(TestWine)
#include "tst_wine.moc"
