// The safe save: a save that fails (full disk, file size limit, read-only file system, a
// folder where no file can be created) is refused with its cause named, leaves the old file
// byte-identical and no temporary file, and never reports success; a private save is private
// from its creation.
//
// The failing file systems are made for real: a tmpfs in a mount namespace of the save's own
// (unshare -m as root, unshare -rm otherwise), a child process with no room for file growth,
// another user (setpriv) where root would pass every permission check.

#include "configfile.h"
#include "errorof.h"
#include "outputtarget.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace colvetra;

namespace {

int g_maskChanges = 0;

} // namespace

// Every umask call of this process, the save's and Qt's included, passes here: the mask is
// process-wide, and changing it while other threads create files would give their files the
// wrong permissions.
extern "C" mode_t umask(mode_t mask) noexcept
{
    ++g_maskChanges;
    return mode_t(::syscall(SYS_umask, mask));
}

namespace {

// What the probe tells of one save.
struct Report {
    QByteArray before;
    QString result;
    QByteArray after;
    QString added;
};

QString refusal(const QString &file, const QString &cause)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. O arquivo que já "
                          "existia não foi alterado.")
        .arg(file, cause);
}

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A tmpfs on the folder, in the probe's own mount namespace: $1 folder, $2 probe, $3 size,
// $4 old file to copy in, $5 what to do to it (full, ro or nothing).
const char kMountScript[] = R"(set -e
mount -t tmpfs -o size="$3" colvetra-test "$1"
cp "$4" "$1/old.bk"
if [ "$5" = full ]; then dd if=/dev/zero of="$1/fill" bs=1024 count=64 2>/dev/null || true; fi
if [ "$5" = ro ]; then mount -o remount,ro -t tmpfs colvetra-test "$1"; fi
exec "$2" "$1/old.bk"
)";

} // namespace

class TstSafeFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedSaveKeepsOldFile_data();
    void refusedSaveKeepsOldFile();
    void access_data();
    void access();
    void refusedTarget_data();
    void refusedTarget();

private:
    // Runs the command with the record on its standard input and reads the probe's report.
    Report run(const QStringList &command);
    QStringList inNamespace() const;

    QTemporaryDir m_dir;
    QString m_probe;
    QString m_namespaceTrouble; // why no mount namespace can be made here, if it cannot
    QByteArray m_record;
    QByteArray m_old;
};

void TstSafeFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_probe = QStringLiteral(COLVETRA_SAVEPROBE);
    QVERIFY2(QFileInfo(m_probe).isExecutable(), qPrintable(m_probe));
    m_record = testData("other.record");
    m_old = testData("default.bk");
    ::umask(022);

    QProcess check;
    check.start(QStringLiteral("unshare"), inNamespace() << QStringLiteral("true"));
    if (!check.waitForFinished(10000) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0) {
        m_namespaceTrouble =
            QStringLiteral("no mount namespace can be made here (unshare %1: %2)")
                .arg(inNamespace().join(' '),
                     QString::fromLocal8Bit(check.readAllStandardError()) + check.errorString());
    }
}

QStringList TstSafeFile::inNamespace() const
{
    // Root may make a mount namespace outright; another user makes a user namespace for it.
    return geteuid() == 0 ? QStringList{QStringLiteral("-m")} : QStringList{QStringLiteral("-rm")};
}

Report TstSafeFile::run(const QStringList &command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    Report report;
    if (!process.waitForStarted(10000)) {
        report.result = QStringLiteral("(not started: %1)").arg(process.errorString());
        return report;
    }
    process.write(m_record);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        process.kill();
    const QByteArray err = process.readAllStandardError();
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("before: "))
            report.before = QByteArray::fromBase64(line.mid(8));
        else if (line.startsWith("result: "))
            report.result = QString::fromUtf8(line.mid(8));
        else if (line.startsWith("after: "))
            report.after = QByteArray::fromBase64(line.mid(7));
        else if (line.startsWith("new entries: "))
            report.added = QString::fromUtf8(line.mid(13));
    }
    if (report.result.isEmpty())
        report.result = QStringLiteral("(no report; exit %1: %2)")
                            .arg(process.exitCode())
                            .arg(QString::fromLocal8Bit(err));
    return report;
}

void TstSafeFile::refusedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("cause"); // empty: the save succeeds

    // The same set-up with room to spare shows the failures come from the file system alone.
    QTest::newRow("tmpfs with room") << "roomy" << QString();
    QTest::newRow("full disk (4 KiB tmpfs)")
        << "full" << QStringLiteral("o disco está cheio (não há espaço livre para gravar)");
    QTest::newRow("file size limit 0 (EFBIG)")
        << "limit" << QStringLiteral("o arquivo passaria do tamanho máximo permitido");
    QTest::newRow("read-only file system")
        << "ro" << QStringLiteral("o sistema de arquivos é somente leitura");
    QTest::newRow("writable file in a folder of mode 555")
        << "locked"
        << QStringLiteral("a pasta \"%1\" não permite criar arquivos novos, e a "
                          "gravação segura precisa criar um arquivo temporário ao lado "
                          "do arquivo antes de substituí-lo. Salve em outra pasta");
}

void TstSafeFile::refusedSaveKeepsOldFile()
{
    QFETCH(QString, where);
    QFETCH(QString, cause);

    // Under /tmp as root, whatever TMPDIR says: nobody must be able to reach the folder.
    const bool asNobody = where == QLatin1String("locked") && geteuid() == 0;
    const auto made =
        asNobody ? std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/colvetra-safefile-XXXXXX"))
                 : std::make_unique<QTemporaryDir>();
    QTemporaryDir &dir = *made;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/old.bk");
    const QString oldCopy = dir.filePath(QStringLiteral("old-copy.bk"));
    putFile(oldCopy, m_old);

    QStringList command;
    if (where == QLatin1String("roomy") || where == QLatin1String("full") ||
        where == QLatin1String("ro")) {
        if (!m_namespaceTrouble.isEmpty())
            QSKIP(qPrintable(m_namespaceTrouble));
        const QString size =
            where == QLatin1String("full") ? QStringLiteral("4k") : QStringLiteral("64k");
        command << QStringLiteral("unshare") << inNamespace() << QStringLiteral("sh")
                << QStringLiteral("-c") << QString::fromLatin1(kMountScript) << QStringLiteral("sh")
                << folder << m_probe << size << oldCopy << where;
    } else if (where == QLatin1String("limit")) {
        putFile(file, m_old);
        command << m_probe << QStringLiteral("--no-file-size") << file;
    } else {
        putFile(file, m_old);
        QFile::setPermissions(file, QFileDevice::Permissions(0x6666));
        if (asNobody) {
            // Root passes every permission check: the save runs as nobody.
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("running as root without setpriv: the folder's mode does not stop root");
            // nobody must reach the folder and run the probe, wherever the build lies.
            const QString probe = dir.filePath(QStringLiteral("saveprobe"));
            QVERIFY(QFile::copy(m_probe, probe));
            QVERIFY(QFile::setPermissions(probe, QFileDevice::Permissions(0x7555)));
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7555)));
            command << setpriv << QStringLiteral("--reuid=nobody")
                    << QStringLiteral("--regid=nogroup") << QStringLiteral("--clear-groups")
                    << probe << file;
        } else {
            command << m_probe << file;
        }
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x5555)));
    }

    const Report report = run(command);
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7700));

    QCOMPARE(report.before, m_old);
    if (cause.isEmpty()) {
        QCOMPARE(report.result, QStringLiteral("ok"));
        QCOMPARE(report.after, configfile::encode(m_record) + "\r\n");
    } else {
        QCOMPARE(report.result,
                 refusal(file, cause.contains(QLatin1String("%1")) ? cause.arg(folder) : cause));
        QCOMPARE(report.after, m_old);
    }
    // No temporary copy is left behind.
    QCOMPARE(report.added, QString());
}

void TstSafeFile::access_data()
{
    QTest::addColumn<bool>("ownerOnly");
    QTest::addColumn<int>("oldMode"); // -1: no file there before
    QTest::addColumn<int>("expectedMode");

    QTest::newRow("new file, default access") << false << -1 << 0644;
    QTest::newRow("replaced file keeps its mode") << false << 0640 << 0640;
    QTest::newRow("new private file") << true << -1 << 0600;
    QTest::newRow("replaced readable file becomes private") << true << 0644 << 0600;
    QTest::newRow("replaced group-writable file becomes private") << true << 0664 << 0600;
}

void TstSafeFile::access()
{
    QFETCH(bool, ownerOnly);
    QFETCH(int, oldMode);
    QFETCH(int, expectedMode);

    const QString file =
        m_dir.filePath(QStringLiteral("access-%1.bk").arg(QTest::currentDataTag()));
    if (oldMode >= 0) {
        putFile(file, m_old);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(oldMode)), 0);
    }
    g_maskChanges = 0;
    configfile::write(file, m_record,
                      ownerOnly ? safefile::Access::OwnerOnly : safefile::Access::Default);
    // The private mode comes from the creation itself: the process's mask is never touched.
    QCOMPARE(g_maskChanges, 0);
    QCOMPARE(QString::number(modeOf(file), 8), QString::number(expectedMode, 8));
    QCOMPARE(fileContent(file), configfile::encode(m_record) + "\r\n");
    // The mask is the program's again after a private save.
    const mode_t mask = ::umask(022);
    QCOMPARE(int(mask), 022);
}

void TstSafeFile::refusedTarget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    for (const auto &[kind, cause] : refusedKinds())
        QTest::newRow(qPrintable(kind)) << kind << cause;
}

// Something that is not a regular file is refused before anything is opened, and stays as
// it was: Qt would put a regular file in its place, a private one with the record in it.
void TstSafeFile::refusedTarget()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    const OutputTarget target(kind);
    QVERIFY2(!target.path.isEmpty(), qPrintable(kind));
    const QStringList entries = QDir(target.dir.path()).entryList(QDir::AllEntries | QDir::System);

    for (const safefile::Access access : {safefile::Access::OwnerOnly, safefile::Access::Default}) {
        QCOMPARE(errorOf([&] { configfile::write(target.path, m_record, access); }),
                 refusalText(target.path, cause));
        QCOMPARE(nodeOf(target.path), target.before);
        QCOMPARE(QDir(target.dir.path()).entryList(QDir::AllEntries | QDir::System), entries);
    }
}

QTEST_APPLESS_MAIN(TstSafeFile)
#include "tst_safefile.moc"
