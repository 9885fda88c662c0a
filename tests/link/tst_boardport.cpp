// How a PORTA becomes what opens it: a board's name, or a device or address as it stands; and
// the board's TLS files, unless the command line gives others.

#include "boardport.h"
#include "error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

// The board list is built once in initTestCase() and then only read by nameOrPort() and
// commandLineFilesWin(); a test that needs another list, as missingFileIsNamed() does, makes its
// own.
class TestBoardPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nameOrPort_data();
    void nameOrPort();
    void names_data();
    void names();
    void commandLineFilesWin();
    void missingFileIsNamed();
    void stableName();

private:
    // Gives the path of a file in the temporary directory and creates it on first use. The same
    // name gives the same path, so a test can call it again to form the value it expects.
    QString pem(const char *name);

    // Members are destroyed in reverse order, so the list goes before the settings it was built
    // on, and the directory with the files goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<BoardList> m_boards;
};

QString TestBoardPort::pem(const char *name)
{
    const QString path = m_dir.filePath(QLatin1String(name));
    QFile file(path);
    // A file already there is left alone. The new one has nothing between its two marker lines,
    // which is enough here because the tests compare paths only.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    return path;
}

// Qt Test runs this once before the other slots, and a failure here keeps them from running.
void TestBoardPort::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_settings = std::make_unique<AppSettings>(m_dir.filePath(QStringLiteral("colvetra.ini")));
    m_boards = std::make_unique<BoardList>(*m_settings);
    // The pem() calls in this entry also create the three files; resolvePort() throws when a
    // board's file is missing.
    m_boards->add({QStringLiteral("Serra"),
                   QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"),
                   pem("serra-ca.pem"),
                   pem("serra-cert.pem"),
                   pem("serra-key.pem"),
                   {},
                   false});
    // Named as a bare device is: the board wins over the device.
    m_boards->add({QStringLiteral("ttyUSB0"),
                   QStringLiteral("rfc2217s://site.example:3333"),
                   {},
                   {},
                   {},
                   {},
                   false});
    // The only board whose last field is true, so the only one whose address nameOrPort() expects
    // to find in plainAllowed.
    m_boards->add({QStringLiteral("Morro Alto"),
                   QStringLiteral("rfc2217://192.0.2.7:3333"),
                   {},
                   {},
                   {},
                   {},
                   true});
}

// An empty board column means that no board has the given name; the port is then the given text,
// unchanged.
void TestBoardPort::nameOrPort_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("board");

    QTest::newRow("a board") << "Serra"
                             << "/dev/serial/by-id/usb-FTDI-if00"
                             << "Serra";
    // The result carries the name as it was stored, "Serra", not as it was typed, so the history
    // does not split by letter case.
    QTest::newRow("letter case aside") << "SERRA"
                                       << "/dev/serial/by-id/usb-FTDI-if00"
                                       << "Serra";
    QTest::newRow("with a space") << "Morro Alto"
                                  << "rfc2217://192.0.2.7:3333"
                                  << "Morro Alto";
    QTest::newRow("board named as a device") << "ttyUSB0"
                                             << "rfc2217s://site.example:3333"
                                             << "ttyUSB0";
    // Only the whole given text is compared with the names: the path does not match the board
    // called "ttyUSB0", which leaves a way to reach the device itself.
    QTest::newRow("that device by its path") << "/dev/ttyUSB0"
                                             << "/dev/ttyUSB0"
                                             << "";
    QTest::newRow("another device") << "ttyUSB1"
                                    << "ttyUSB1"
                                    << "";
    QTest::newRow("a Windows port") << "COM3"
                                    << "COM3"
                                    << "";
    QTest::newRow("an address") << "rfc2217s://site.example:3333"
                                << "rfc2217s://site.example:3333"
                                << "";
    // An unknown name is no error at this point; it comes back as a port.
    QTest::newRow("no such board") << "Praia"
                                   << "Praia"
                                   << "";
}

void TestBoardPort::nameOrPort()
{
    QFETCH(QString, given);
    QFETCH(QString, port);
    QFETCH(QString, board);
    const ResolvedPort resolved = resolvePort(given, *m_boards);
    QCOMPARE(resolved.port, port);
    QCOMPARE(resolved.boardName, board);
    // What happens on it is kept under the board's name, or the port's.
    QCOMPARE(resolved.historyName(), board.isEmpty() ? port : board);
    // Only Serra has files of its own. For the other rows an empty CA path shows that nothing of
    // hers slipped in.
    if (board == QLatin1String("Serra")) {
        QCOMPARE(resolved.remote.caFile, pem("serra-ca.pem"));
        QCOMPARE(resolved.remote.certFile, pem("serra-cert.pem"));
        QCOMPARE(resolved.remote.keyFile, pem("serra-key.pem"));
    } else {
        QCOMPARE(resolved.remote.caFile, QString());
    }
    // The consent given for a board's plain address comes with it.
    QCOMPARE(resolved.remote.plainAllowed.contains(QStringLiteral("rfc2217://192.0.2.7:3333")),
             board == QLatin1String("Morro Alto"));
}

// A name must not be mistakable for a path, an address, an option or a Windows port. A bare device
// name is allowed, which is why initTestCase() can add "ttyUSB0".
void TestBoardPort::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "Serra" << true;
    QTest::newRow("accents and spaces") << "Pico do Jaraguá 2" << true;
    QTest::newRow("bare device name") << "ttyUSB0" << true;
    QTest::newRow("path") << "/dev/ttyUSB0" << false;
    QTest::newRow("relative path") << "serial/by-id" << false;
    QTest::newRow("address") << "rfc2217://h:1" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    // Lower case and two digits, so the check cannot rest on the exact form "COM3".
    QTest::newRow("Windows port") << "com12" << false;
    QTest::newRow("option") << "-x" << false;
    QTest::newRow("empty") << "" << false;
    // Padding makes the name invalid; it is not trimmed away first.
    QTest::newRow("padded") << " Serra" << false;
}

void TestBoardPort::names()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(BoardList::couldBeName(name), valid);
}

// The CA file is replaced by itself, while certificate and key are replaced as a pair.
void TestBoardPort::commandLineFilesWin()
{
    RemoteOptions given;
    given.caFile = pem("other-ca.pem");
    ResolvedPort resolved = resolvePort(QStringLiteral("Serra"), *m_boards, given);
    QCOMPARE(resolved.remote.caFile, pem("other-ca.pem"));
    // Only a CA was given, so the certificate is still the board's.
    QCOMPARE(resolved.remote.certFile, pem("serra-cert.pem"));
    // A certificate given comes with its own key, or none: never the board's key.
    given = RemoteOptions();
    given.certFile = pem("other-cert.pem");
    resolved = resolvePort(QStringLiteral("Serra"), *m_boards, given);
    QCOMPARE(resolved.remote.caFile, pem("serra-ca.pem"));
    QCOMPARE(resolved.remote.certFile, pem("other-cert.pem"));
    // The board's key belongs to serra-cert.pem and would not match the other certificate, so the
    // key stays empty.
    QCOMPARE(resolved.remote.keyFile, QString());
}

// add() takes a path with no file behind it; the check comes when the board is resolved, and the
// message has to name the file.
void TestBoardPort::missingFileIsNamed()
{
    // Built without pem(), which would create the file.
    const QString gone = m_dir.filePath(QStringLiteral("gone-ca.pem"));
    AppSettings settings(m_dir.filePath(QStringLiteral("other.ini")));
    BoardList boards(settings);
    boards.add({QStringLiteral("Praia"), QStringLiteral("COM7"), gone, {}, {}, {}, false});
    try {
        // The lower-case name has to find "Praia". Without a match the text would come back as a
        // port, nothing would be thrown and QFAIL would report it.
        resolvePort(QStringLiteral("praia"), boards);
        QFAIL("resolved with a missing file");
    } catch (const Error &error) {
        QVERIFY2(error.text().contains(gone), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("não existe")), qPrintable(error.text()));
    }
}

void TestBoardPort::stableName()
{
    // A device is kept by the by-id name that leads to it, so a replug under another number
    // finds it again.
    QTemporaryDir byId;
    const QString device = m_dir.filePath(QStringLiteral("ttyFAKE0"));
    // Opening for writing creates an empty file, so the link made next has a target to lead to.
    QFile(device).open(QIODevice::WriteOnly);
    const QString link = byId.filePath(QStringLiteral("usb-Silicon_Labs_CP2102-if00-port0"));
    QVERIFY(QFile::link(device, link));
    // The second argument is the folder searched for links, here a temporary one with a single
    // link in it.
    QCOMPARE(rememberedPort(device, byId.path()), link);
    QCOMPARE(rememberedPort(QStringLiteral("COM3"), byId.path()), QStringLiteral("COM3"));
    // An address has its host put in lower case, so two spellings of it are remembered as one.
    QCOMPARE(rememberedPort(QStringLiteral("rfc2217s://Site.Example:3333")),
             QStringLiteral("rfc2217s://site.example:3333"));
}

QTEST_GUILESS_MAIN(TestBoardPort)
#include "tst_boardport.moc"
