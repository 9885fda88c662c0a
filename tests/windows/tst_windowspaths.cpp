// What Windows does to file names that Linux does not: device names valid in every folder
// ("NUL", "COM1.bk") and the device namespace ("\\.\COM1") reach a device, not a file, so a
// .bk file is never read from them nor saved over them; "\\?\C:\..." (the form of a long
// path) is a file; a stream part ("x.bk:hidden") is refused; a disk file, accents in its name,
// is read and written as on Linux. Built and run only in the Windows build (under Wine).

#include "appendfile.h"
#include "backupfile.h"
#include "configfile.h"
#include "error.h"
#include "regularfile.h"
#include "safefile.h"
#include "testdata.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace colvetra;

namespace {

// Hands path strings to the reading, writing, appending and backup code and judges each call by
// the text of the Error it throws. errorOf turns a throw into that text and a normal return into
// an empty string, so a comparison with QString() asserts success; an exception of another type
// passes through it. The tests share no state: those that need files make their own temporary
// folder, and some list it afterwards to show that a refused call left nothing behind. Each
// "_data" slot supplies the rows for the test it is named after, which runs once per row.
template <typename F> QString errorOf(F &&action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

// Just the words that tell a device refusal from other errors, without the path, to be looked for
// inside a longer message.
const QString kDevice = QStringLiteral("é um dispositivo, não um arquivo comum");

// Expects an absolute path: "C:/t/ok.bk" becomes "\\?\C:\t\ok.bk". The separators have to be
// converted here, because behind this prefix Windows no longer takes "/" for "\".
QString verbatim(const QString &path)
{
    return QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path);
}

} // namespace

class TestWindowsPaths : public QObject {
    Q_OBJECT
private slots:
    void devicesAreRefused_data();
    void devicesAreRefused();
    void verbatimPathsAreFiles_data();
    void verbatimPathsAreFiles();
    void verbatimReservedNames_data();
    void verbatimReservedNames();
    void verbatimUncIsNotADevice();
    void streamNamesAreRefused_data();
    void streamNamesAreRefused();
    void backupFolderWithStreamIsRefused();
    void diskFileWithAccents();
    void largeFileIsRefused();
};

void TestWindowsPaths::devicesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("NUL") << QStringLiteral("NUL");
    QTest::newRow("nul in a folder, any case") << QStringLiteral("C:\\Users\\nul");
    QTest::newRow("COM1.bk (still COM1)") << QStringLiteral("COM1.bk");
    // The part before the dot is "com3 "; without its final blank it is the device name again.
    QTest::newRow("com3 with a blank before the extension") << QStringLiteral("com3 .bk");
    // The colon ends a device name here, so the device refusal is expected and not the one for
    // stream parts.
    QTest::newRow("CON:") << QStringLiteral("CON:");
    QTest::newRow("LPT1 with forward slashes") << QStringLiteral("C:/temp/LPT1.bk");
    QTest::newRow("device namespace") << QStringLiteral("\\\\.\\COM1");
    QTest::newRow("\\\\?\\ without a drive: the device namespace too")
        << QStringLiteral("\\\\?\\COM1");
}

void TestWindowsPaths::devicesAreRefused()
{
    QFETCH(QString, path);
    const QString read = errorOf([&] { configfile::read(path); });
    QVERIFY2(read.contains(QStringLiteral("é um dispositivo, não um arquivo comum")),
             qPrintable(read));
    // Asks only whether the target is acceptable, so the test itself sends nothing to a device
    // even if the refusal fails.
    const QString written = errorOf([&] { regularfile::checkWriteTarget(path); });
    QVERIFY2(written.contains(QStringLiteral("é um dispositivo, não um arquivo comum")),
             qPrintable(written));
}

void TestWindowsPaths::verbatimPathsAreFiles_data()
{
    QTest::addColumn<QString>("name");  // under a temporary folder
    QTest::addColumn<bool>("existing"); // read as it is, else written first
    QTest::newRow("an existing file") << QStringLiteral("ok.bk") << true;
    QTest::newRow("a new file") << QStringLiteral("novo.bk") << false;
    // 50 characters with the slash; six of them and "ok.bk" make 305, past 260 wherever the
    // temporary folder is, while each folder name stays at 49.
    const QString deep = QStringLiteral("pasta-com-um-nome-bem-comprido-para-passar-de-260/");
    QTest::newRow("longer than 260 characters")
        << deep.repeated(6) + QStringLiteral("ok.bk") << false;
}

void TestWindowsPaths::verbatimPathsAreFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath(name);
    const QString folder = QFileInfo(plain).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    // The plain form serves to prepare and list the folder; the code under test gets the prefixed
    // form.
    const QString path = verbatim(plain);
    // Only the row with folders in its name has to pass 260 characters; this stops that row from
    // quietly testing a short path.
    QVERIFY(path.size() > 260 || !name.contains(QLatin1Char('/')));
    const QByteArray record = testData(QStringLiteral("other.record"));
    // An existing file is put there by the test helper, so its reading does not depend on
    // configfile::write.
    if (existing)
        putFile(plain, testData(QStringLiteral("other.bk")));
    else
        QCOMPARE(errorOf([&] { configfile::write(path, record); }), QString());
    QByteArray read;
    QCOMPARE(errorOf([&] { read = configfile::read(path); }), QString());
    QCOMPARE(read, record);
    // By now the file exists in every row, so both checks must accept a file that is already
    // there, and the listing below shows that they add none.
    QCOMPARE(errorOf([&] { regularfile::checkWriteTarget(path); }), QString());
    QCOMPARE(errorOf([&] { AppendFile(path).check(); }), QString());
    // The file is where the name says, and only it.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(plain).fileName()});
}

void TestWindowsPaths::verbatimReservedNames_data()
{
    QTest::addColumn<QString>("name");
    // After "\\?\" Windows hands the name to the file system as it is: these are files.
    QTest::newRow("NUL") << QStringLiteral("NUL");
    QTest::newRow("COM1.bk") << QStringLiteral("COM1.bk");
    // Without the prefix Windows drops a dot or blank at the end, so "ok.bk." would reach "ok.bk",
    // another file.
    QTest::newRow("a dot at the end") << QStringLiteral("ok.bk.");
    QTest::newRow("a blank at the end") << QStringLiteral("ok.bk ");
}

// Such a file is read, but never written: a save would reach it without the prefix, where the
// name means another thing.
void TestWindowsPaths::verbatimReservedNames()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is appended untouched, so a final dot or blank reaches the file system.
    const QString path = verbatim(dir.path()) + QLatin1Char('\\') + name;
    const QByteArray bytes = testData(QStringLiteral("other.bk"));
    // Points into path's own buffer, so path must stay unchanged and outlive the guard that
    // deletes the file. The guard is destroyed before dir, which then finds its folder empty.
    const auto *wide = reinterpret_cast<const wchar_t *>(path.utf16());
    // Made with the Windows call directly, because configfile::write must refuse these names.
    // CREATE_NEW fails if the file exists, and the share mode of 0 keeps others out until the
    // handle is closed.
    const HANDLE handle = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    // QTemporaryDir would not find it by that name.
    const auto remove = qScopeGuard([wide] { DeleteFileW(wide); });
    DWORD put = 0;
    const bool written = WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &put, nullptr);
    // Closed before the result is checked: a failing QVERIFY returns at once, and an open handle
    // would keep the file from being deleted.
    CloseHandle(handle);
    QVERIFY(written && put == DWORD(bytes.size()));

    QByteArray read;
    QCOMPARE(errorOf([&] { read = configfile::read(path); }), QString());
    QCOMPARE(read, testData(QStringLiteral("other.record")));
    // The message gives the full path and then the last part whole: for "COM1.bk" it names
    // "COM1.bk", not "COM1".
    const QString refused =
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": o Windows reserva o nome \"%2\" "
                       "(nomes de dispositivo, ou terminados em ponto ou espaço). Nada foi "
                       "gravado; escolha outro nome.")
            .arg(path, name);
    QCOMPARE(errorOf([&] { regularfile::checkWriteTarget(path); }), refused);
    // Sends a different record from the one in the file, so an overwrite would show when the file
    // is read again below.
    QCOMPARE(errorOf([&] { configfile::write(path, testData(QStringLiteral("default.record"))); }),
             refused);
    QCOMPARE(errorOf([&] { AppendFile(path).open(); }), refused);
    QCOMPARE(configfile::read(path), testData(QStringLiteral("other.record")));
    // One entry means that no temporary file was left and none was made under the name's
    // unprefixed meaning.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

void TestWindowsPaths::verbatimUncIsNotADevice()
{
    // No drive follows the prefix, as in "\\?\COM1", but "UNC" leads to a network share. The
    // server need not exist: reading must fail with the ordinary error, and the target check must
    // accept the path all the same.
    const QString path = QStringLiteral("\\\\?\\UNC\\servidor\\pasta\\ok.bk");
    const QString read = errorOf([&] { configfile::read(path); });
    QVERIFY2(read.startsWith(QStringLiteral("Não foi possível ler o arquivo")), qPrintable(read));
    QVERIFY2(!read.contains(kDevice), qPrintable(read));
    QCOMPARE(errorOf([&] { regularfile::checkWriteTarget(path); }), QString());
}

void TestWindowsPaths::streamNamesAreRefused_data()
{
    // A placeholder is needed because the rows are built before the test makes its folder.
    QTest::addColumn<QString>("name"); // FOLDER is the temporary folder, in native form
    QTest::addColumn<QString>("stream");
    QTest::newRow("stream part") << QStringLiteral("FOLDER\\x.bk:hidden")
                                 << QStringLiteral(":hidden");
    QTest::newRow("forward slashes")
        << QStringLiteral("FOLDER/x.bk:hidden") << QStringLiteral(":hidden");
    // "::$DATA" names the stream that holds the file's ordinary content, the same bytes as "x.bk",
    // and is refused nonetheless.
    QTest::newRow("the main stream named")
        << QStringLiteral("FOLDER\\x.bk::$DATA") << QStringLiteral("::$DATA");
    QTest::newRow("behind \\\\?\\")
        << QStringLiteral("\\\\?\\FOLDER\\x.bk:hidden") << QStringLiteral(":hidden");
    // Holds no FOLDER, so it is used as it stands. The first colon belongs to the drive and only
    // the second begins a stream.
    QTest::newRow("after a drive, no folder")
        << QStringLiteral("C:x.bk:hidden") << QStringLiteral(":hidden");
    // The reported part ends at the separator: ":hidden", without "\x.bk".
    QTest::newRow("in a folder's name")
        << QStringLiteral("FOLDER\\bk:hidden\\x.bk") << QStringLiteral(":hidden");
}

void TestWindowsPaths::streamNamesAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, stream);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir::toNativeSeparators(dir.path());
    // With the folder "C:\t", "FOLDER\x.bk:hidden" becomes "C:\t\x.bk:hidden"; the row with "/"
    // keeps its mixed separators.
    const QString path = QString(name).replace(QStringLiteral("FOLDER"), folder);
    // The drive's colon is no stream: "C:\...\x.bk" is written and read.
    const QString file = folder + QStringLiteral("\\x.bk");
    QVERIFY(file.at(1) == QLatin1Char(':'));
    const QByteArray record = testData(QStringLiteral("other.record"));
    // The plain file has to exist first, so that the refused calls below have something they could
    // damage.
    QCOMPARE(errorOf([&] { configfile::write(file, record); }), QString());
    QCOMPARE(configfile::read(file), record);

    const QString why =
        QStringLiteral("o nome tem uma parte de fluxo (\"%1\"), que o Windows esconde").arg(stream);
    QCOMPARE(errorOf([&] { configfile::read(path); }),
             QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(path, why));
    const QString refused = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nada foi "
                                           "gravado; escolha um nome sem dois-pontos.")
                                .arg(path, why);
    QCOMPARE(errorOf([&] { regularfile::checkWriteTarget(path); }), refused);
    QCOMPARE(errorOf([&] { configfile::write(path, record); }), refused);
    // Constructing it must not throw, since that happens outside errorOf; the refusal comes from
    // check() and open(), and a refused open() leaves it closed.
    AppendFile log(path);
    QCOMPARE(errorOf([&] { log.check(); }), refused);
    QCOMPARE(errorOf([&] { log.open(); }), refused);
    QVERIFY(!log.isOpen());
    // Nothing was made beside the file, and the file is as it was.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("x.bk")});
    QCOMPARE(fileContent(file), testData(QStringLiteral("other.bk")));
}

void TestWindowsPaths::backupFolderWithStreamIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only a path: the folder is not created, and save() has to refuse it before creating
    // anything.
    const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("bk:hidden")));
    const QString message = errorOf([&] {
        backupfile::save(folder, QStringLiteral("copia.bk"),
                         testData(QStringLiteral("other.record")));
    });
    // The text speaks of the folder and asks for another one; the backup's own name does not
    // appear in it.
    QCOMPARE(message,
             QStringLiteral("Não foi possível gravar a cópia de segurança na pasta \"%1\": "
                            "o nome tem uma parte de fluxo (\":hidden\"), que o Windows "
                            "esconde. Nada foi gravado; escolha uma pasta sem dois-pontos.")
                 .arg(folder));
    // Making "bk:hidden" could leave an entry "bk" here, so the folder must be empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestWindowsPaths::diskFileWithAccents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("repetidora São João.bk"));
    const QByteArray record = testData(QStringLiteral("other.record"));
    QCOMPARE(errorOf([&] { configfile::write(path, record); }), QString());
    QCOMPARE(configfile::read(path), record);
    // Compares the stored bytes too, since a round trip alone would hide a mistake made alike in
    // writing and reading.
    QCOMPARE(fileContent(path), testData(QStringLiteral("other.bk")));
    // Names that merely contain a device name are files like any other.
    for (const QString &name :
         {QStringLiteral("console.bk"), QStringLiteral("com10.bk"), QStringLiteral("nulo.bk")}) {
        // "console", "com10" and "nulo" begin with CON, COM1 and NUL, so a check of the first
        // letters alone would refuse them.
        const QString other = dir.filePath(name);
        QCOMPARE(errorOf([&] { configfile::write(other, record); }), QString());
        QCOMPARE(configfile::read(other), record);
    }
}

void TestWindowsPaths::largeFileIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grande.bk"));
    // One byte over the limit, written by the helper so that only the reading is tested.
    putFile(path, QByteArray(int(configfile::kReadLimit) + 1, ' '));
    const QString message = errorOf([&] { configfile::read(path); });
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível ler o arquivo")),
             qPrintable(message));
}

// Needs no widgets, so it runs on a QCoreApplication, without a display.
QTEST_GUILESS_MAIN(TestWindowsPaths)
#include "tst_windowspaths.moc"
