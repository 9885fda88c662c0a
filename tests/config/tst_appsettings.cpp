// The settings file: written private and read back; one that cannot be read is told, and
// survives byte for byte however the program is used meanwhile; one that cannot be written is
// told at the save, and the change is kept for the run.

#include "appsettings.h"
#include "boardlist.h"
#include "error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvetra;

namespace {

// Drives AppSettings, and a BoardList on top of it, against real files in a temporary folder made
// anew for each run. The tests go round through the disk: one object changes the settings, then a
// second object, stat() or a plain read tells what really reached the file. For files that cannot
// be used, the state of the path is noted before the object is built and compared after changes
// and saves were tried. BoardList works on the AppSettings it is given, so that object has to
// outlive the list.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The checks sit in a void helper because QVERIFY and QCOMPARE leave by a plain return. A failure
// here marks the test as failed but ends only the helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestAppSettings : public QObject {
    Q_OBJECT
private slots:
    void savedPrivateAndReadBack();
    void unreadableIsToldAndSurvives_data();
    void unreadableIsToldAndSurvives();
    void unwritableIsToldAtTheSave();
    void changesMadeElsewhereAreKept();
};

// The first settings and list live in a block of their own, so they are gone before the file is
// examined and nothing but the file can carry the values to the second pair. The config/colvetra
// folders do not exist at the start: the save has to make them, which is why the folder's mode can
// be checked as well.
void TestAppSettings::savedPrivateAndReadBack()
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("config/colvetra/colvetra.ini"));
    {
        AppSettings settings(file);
        QCOMPARE(settings.problem(), QString());
        settings.setValue(QStringLiteral("console/horario"), true);
        BoardList boards(settings);
        Board board;
        board.name = QStringLiteral("Pico do Jaraguá");
        board.port = QStringLiteral("rfc2217s://site.example:3333");
        board.caFile = QStringLiteral("/etc/site/ca.pem");
        board.note = QStringLiteral("torre 2, chave com o zelador");
        boards.add(board);
    }
    // The user's alone: 0600 in a 0700 folder.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    QVERIFY(contents(file).contains("[repetidoras]"));

    AppSettings again(file);
    QCOMPARE(again.problem(), QString());
    QCOMPARE(again.value(QStringLiteral("console/horario")).toBool(), true);
    BoardList boards(again);
    QCOMPARE(boards.boards().size(), 1);
    QCOMPARE(boards.boards().first().note, QStringLiteral("torre 2, chave com o zelador"));
    // The board was added as "Pico do Jaraguá": the search must ignore case, and do so with an
    // accented letter in the name.
    QVERIFY(boards.find(QStringLiteral("pico do jaraguá")));
}

void TestAppSettings::unreadableIsToldAndSurvives_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("not INI") << "corrupt"
                             << "não é um arquivo de configurações";
    QTest::newRow("not ours") << "foreign"
                              << "não é um arquivo de configurações do Colvetra";
    QTest::newRow("newer version") << "newer"
                                   << "versão mais nova do Colvetra (formato 99)";
    QTest::newRow("a folder") << "folder"
                              << "Não foi possível ler o arquivo";
    QTest::newRow("a FIFO") << "fifo"
                            << "Não foi possível ler o arquivo";
    QTest::newRow("no permission") << "unreadable"
                                   << "Não foi possível ler o arquivo";
}

// Each kind puts something different at the path, and the same checks then hold for all six: the
// object can be built without throwing, it calls itself read-only, and the path looks the same
// afterwards.
void TestAppSettings::unreadableIsToldAndSurvives()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("colvetra.ini"));
    if (kind == QLatin1String("corrupt")) {
        writeFile(file, "[geral]\nformato=1\n[repetidoras\n1\\nome=\"Serra\n");
    } else if (kind == QLatin1String("foreign")) {
        // The E is written \x45 because a hex escape takes in every hex digit that follows: \x7fE
        // would be read as one number, too large for a char.
        writeFile(file, "\x7f\x45LF\x02\x01\x01 binary");
    } else if (kind == QLatin1String("newer")) {
        writeFile(file, "[geral]\nformato=99\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        // Root reads a file whatever its mode, so the refusal this row waits for would not come.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        writeFile(file, "[geral]\nformato=1\n");
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    }
    const QFileInfo before(file);
    // The content is taken only from a readable regular file. Opening the FIFO here would block
    // until somebody opened its other end for writing, and the test would hang.
    const QByteArray bytes = before.isFile() && before.isReadable() ? contents(file) : QByteArray();

    AppSettings settings(file);
    QVERIFY(settings.isReadOnly());
    QVERIFY2(settings.problem().contains(cause), qPrintable(settings.problem()));
    QVERIFY2(settings.problem().contains(file), qPrintable(settings.problem()));
    QVERIFY(settings.problemMessage().contains(QStringLiteral("não grava nada")));
    // The defaults, and the run's changes kept in memory, never written.
    QCOMPARE(BoardList(settings).boards().size(), 0);
    // setValue() stays silent on a read-only object and the value can be read back at once; only
    // the calls that must reach the disk, add() and save() below, throw.
    settings.setValue(QStringLiteral("console/horario"), true);
    QCOMPARE(settings.value(QStringLiteral("console/horario")).toBool(), true);
    BoardList boards(settings);
    Board board{QStringLiteral("Serra"), QStringLiteral("/dev/ttyUSB0"), {}, {}, {}, {}, false};
    QVERIFY_THROWS_EXCEPTION(Error, boards.add(board));
    QVERIFY_THROWS_EXCEPTION(Error, settings.save());

    const QFileInfo after(file);
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.lastModified(), before.lastModified());
    if (after.isFile() && after.isReadable())
        QCOMPARE(contents(file), bytes);
    // QDir::System is needed for the FIFO, which entryList() leaves out otherwise. The list must
    // hold the one name: no copy, backup or lock file may appear beside a file that is not to be
    // touched.
    QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             QStringList{QStringLiteral("colvetra.ini")});
}

void TestAppSettings::unwritableIsToldAtTheSave()
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("colvetra.ini"));
    AppSettings settings(file);
    settings.setValue(QStringLiteral("janela/porta"), QStringLiteral("ttyUSB0"));
    // This save has to succeed, so that the later failure comes from the folder alone and not from
    // a path that never worked.
    settings.save();
    // A folder where the file was, after it was read: nothing can replace it.
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    settings.setValue(QStringLiteral("janela/porta"), QStringLiteral("ttyUSB1"));
    try {
        settings.save();
        // Without this line a save() that returned normally would skip the catch block and its
        // checks unnoticed.
        QFAIL("saved over a folder");
    } catch (const Error &error) {
        QVERIFY2(error.text().contains(file), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("vale só até o programa fechar")),
                 qPrintable(error.text()));
    }
    // Kept for the run, and the folder is still a folder.
    QCOMPARE(settings.value(QStringLiteral("janela/porta")).toString(), QStringLiteral("ttyUSB1"));
    QVERIFY(QFileInfo(file).isDir());
}

void TestAppSettings::changesMadeElsewhereAreKept()
{
    // Two lists on one file, as the window's and a "colvetra boards add": neither loses the
    // other's board.
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("colvetra.ini"));
    AppSettings window(file);
    BoardList windowList(window);
    AppSettings terminal(file);
    BoardList terminalList(terminal);
    windowList.add({QStringLiteral("Serra"), QStringLiteral("COM3"), {}, {}, {}, {}, false});
    // terminalList was built before Serra was added, so its own list is still empty here. If add()
    // wrote just what the object holds, the file would end with Mar alone; the count of 2 after
    // the reload shows that it takes in the file's present content first.
    terminalList.add({QStringLiteral("Mar"), QStringLiteral("COM4"), {}, {}, {}, {}, false});
    windowList.reload();
    QCOMPARE(windowList.boards().size(), 2);
    // Mar came from the other list and differs in case only, so the name must count as taken.
    QVERIFY_THROWS_EXCEPTION(
        Error,
        windowList.add({QStringLiteral("MAR"), QStringLiteral("COM5"), {}, {}, {}, {}, false}));
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
