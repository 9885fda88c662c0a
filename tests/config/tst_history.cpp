// The history of a board: a key's folder stays inside the root whatever the key; a damaged
// index line, or what a crash leaves (an entry no line names, a last line cut short), costs
// only itself; pruning keeps what a board held before each write; two programs adding at
// once lose nothing.

#include "configfile.h"
#include "history.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;
using history::Kind;

namespace {

QByteArray aRecord()
{
    return testData(QStringLiteral("default.record"));
}

QStringList outcomes(const history::Listing &listing)
{
    QStringList list;
    for (const history::Entry &entry : listing.entries)
        list << entry.outcome;
    return list;
}

QList<QByteArray> indexLines(const history::History &kept)
{
    QFile file(kept.indexPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeIndex(const history::History &kept, const QByteArray &content)
{
    QFile file(kept.indexPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void keysStayInsideTheRoot();
    void entriesAreBkFilesNewestFirst();
    void damagedLineIsReportedAndSkipped();
    void crashLeavesAReadableHistory();
    void pruningKeepsWhatWasThereBeforeWrites();
    void olderBackupsAreOffered();
    void twoProcessesLoseNothing();
};

// Any key (a device path, a Windows port, a network address, a user's name with anything in
// it) has a folder of its own directly in the root: no separator, no "." or "..", no two keys
// alike even where case does not count, no name too long for a file system.
void TestHistory::keysStayInsideTheRoot()
{
    const QStringList keys{"/dev/ttyUSB0",
                           "ttyUSB0",
                           "ttyusb0",
                           "COM3",
                           "com3",
                           "con",
                           "CON",
                           "rfc2217s://host:4000",
                           ".",
                           "..",
                           "../../etc",
                           "a\\..\\b",
                           "%2F",
                           "/",
                           "Repetidora do Pico: 146,790 MHz ✓",
                           QString(300, QLatin1Char('x')),
                           QString(300, QLatin1Char('x')) + "y"};
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("history"));
    QSet<QString> seen;
    for (const QString &key : keys) {
        const QString name = history::folderName(key);
        QVERIFY2(!name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
                     !name.contains('\\') && !name.contains(':') && name.size() <= 200,
                 qPrintable(key + " -> " + name));
        QVERIFY2(!QRegularExpression("^(con|prn|aux|nul|com\\d|lpt\\d)$",
                                     QRegularExpression::CaseInsensitiveOption)
                      .match(name)
                      .hasMatch(),
                 qPrintable(name));
        QVERIFY2(!seen.contains(name.toLower()), qPrintable(key + " -> " + name));
        seen << name.toLower();
        const history::History kept(root, key);
        QCOMPARE(QFileInfo(kept.folder()).absolutePath(), QFileInfo(root).absoluteFilePath());
        kept.add(Kind::Read, key, QStringLiteral("lida"), aRecord());
    }
    // Nothing was written anywhere but in a folder of the root's own.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"history"});
    QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), keys.size());
    QVERIFY_THROWS_EXCEPTION(Error, history::folderName(QString()));
}

void TestHistory::entriesAreBkFilesNewestFirst()
{
    QTemporaryDir dir;
    const history::History kept(dir.filePath(QStringLiteral("history")), "ttyUSB0");
    const QByteArray other = testData(QStringLiteral("other.record"));
    kept.add(Kind::PreWrite, "/dev/ttyUSB0", "guardada", aRecord(), "ttyUSB0-20261215-142501.bk");
    kept.add(Kind::Write, "/dev/ttyUSB0", "conferida", other);
    const history::Listing listing = kept.list();
    QCOMPARE(outcomes(listing), (QStringList{"conferida", "guardada"}));
    QCOMPARE(listing.entries.at(0).kind, Kind::Write);
    QCOMPARE(listing.entries.at(1).kind, Kind::PreWrite);
    QCOMPARE(listing.entries.at(0).port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(QFileInfo(listing.entries.at(1).path).fileName(),
             QStringLiteral("ttyUSB0-20261215-142501.bk"));
    // Each opens as any .bk does.
    QCOMPARE(configfile::read(listing.entries.at(0).path), other);
    QCOMPARE(configfile::read(listing.entries.at(1).path), aRecord());
    QVERIFY(listing.damagedLines.isEmpty());
#ifdef Q_OS_UNIX
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther;
    for (const QString &path :
         {dir.filePath("history"), kept.folder(), kept.indexPath(), listing.entries.at(0).path})
        QVERIFY2((QFileInfo(path).permissions() & others) == 0, qPrintable(path));
#endif
}

// A line that does not read back is skipped and named; the entries around it still show, and
// a line naming a file outside the folder counts as damaged.
void TestHistory::damagedLineIsReportedAndSkipped()
{
    QTemporaryDir dir;
    const history::History kept(dir.filePath(QStringLiteral("history")), "COM3");
    for (const char *outcome : {"um", "dois", "três", "quatro"})
        kept.add(Kind::Read, "COM3", QString::fromUtf8(outcome), aRecord());
    QList<QByteArray> lines = indexLines(kept);
    QCOMPARE(lines.size(), 4);
    lines[1] = "{\"time\": \"2026-12-1";
    lines[2].replace("\"file\":\"", "\"file\":\"../../");
    writeIndex(kept, lines.join('\n') + '\n');

    const history::Listing listing = kept.list();
    QCOMPARE(outcomes(listing), (QStringList{"quatro", "um"}));
    QCOMPARE(listing.damagedLines, (QList<int>{2, 3}));
    QCOMPARE(history::damageText(kept.folder(), listing.damagedLines),
             QStringLiteral("O histórico \"%1\" tem 2 linhas danificadas (linhas 2, 3), que foram "
                            "ignoradas; as outras entradas estão listadas.")
                 .arg(QDir::toNativeSeparators(kept.indexPath())));
}

// A crash between an entry's file and its line leaves a file nothing names; one in the middle
// of the line leaves it cut short. Neither costs another entry, also not the next one added.
void TestHistory::crashLeavesAReadableHistory()
{
    QTemporaryDir dir;
    const history::History kept(dir.filePath(QStringLiteral("history")), "ttyACM0");
    kept.add(Kind::Read, "ttyACM0", "antes", aRecord());
    kept.keep(Kind::Read, "ttyACM0", "sem linha", aRecord()); // the crash came before the line
    const QList<QByteArray> lines = indexLines(kept);
    QByteArray content = lines.join('\n') + '\n';
    content += lines.first().left(30); // a line cut short
    writeIndex(kept, content);

    history::Listing listing = kept.list();
    QCOMPARE(outcomes(listing), QStringList{"antes"});
    QCOMPARE(listing.damagedLines, QList<int>{2});

    kept.add(Kind::Read, "ttyACM0", "depois", aRecord());
    listing = kept.list();
    QCOMPARE(outcomes(listing), (QStringList{"depois", "antes"}));
    QCOMPARE(listing.damagedLines, QList<int>{2});
}

// The reads and writes beyond kKept go, oldest first, files and lines; what a board held
// before a write stays, however old.
void TestHistory::pruningKeepsWhatWasThereBeforeWrites()
{
    QTemporaryDir dir;
    const history::History kept(dir.filePath(QStringLiteral("history")), "ttyUSB1");
    kept.add(Kind::PreWrite, "ttyUSB1", "antes 1", aRecord());
    for (int i = 0; i < history::kKept + 10; ++i) {
        kept.add(i % 2 ? Kind::Write : Kind::Read, "ttyUSB1", QStringLiteral("n%1").arg(i),
                 aRecord());
        if (i == 5)
            kept.add(Kind::PreWrite, "ttyUSB1", "antes 2", aRecord());
    }
    const history::Listing listing = kept.list();
    QCOMPARE(listing.entries.size(), history::kKept + 2);
    const QStringList all = outcomes(listing);
    QCOMPARE(all.first(), QStringLiteral("n%1").arg(history::kKept + 9));
    QVERIFY(all.contains("antes 1"));
    QVERIFY(all.contains("antes 2"));
    QVERIFY(all.contains("n10"));
    QVERIFY(!all.contains("n9"));
    // The pruned entries' files are gone: the folder holds the index, its lock and the entries.
    QCOMPARE(QDir(kept.folder()).entryList({"*.bk"}, QDir::Files).size(), history::kKept + 2);
}

// The backups the writes kept before the history are offered where they are, with the port's
// entries.
void TestHistory::olderBackupsAreOffered()
{
    QTemporaryDir dir;
    const QString backups = dir.filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(backups));
    QVERIFY(QFile::copy(testDataPath("default.bk"), backups + "/ttyUSB0-20251101-080000.bk"));
    QVERIFY(QFile::copy(testDataPath("other.bk"), backups + "/ttyUSB0-20251102-080000-2.bk"));
    QVERIFY(QFile::copy(testDataPath("other.bk"), backups + "/ttyUSB10-20251102-080000.bk"));
    history::History kept(dir.filePath(QStringLiteral("history")), "ttyUSB0");
    kept.offerBackups(backups, "ttyUSB0");
    kept.add(Kind::Read, "ttyUSB0", "lida", aRecord());
    const history::Listing listing = kept.list();
    QCOMPARE(listing.entries.size(), 3);
    QCOMPARE(listing.entries.at(0).kind, Kind::Read);
    QCOMPARE(listing.entries.at(1).kind, Kind::Backup);
    QCOMPARE(listing.entries.at(1).path, backups + "/ttyUSB0-20251102-080000-2.bk");
    QCOMPARE(listing.entries.at(2).path, backups + "/ttyUSB0-20251101-080000.bk");
}

// The window and a "colvetra write" in a terminal may add to one history at the same moment.
void TestHistory::twoProcessesLoseNothing()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("history"));
    const int each = history::kKept / 2; // none pruned
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(COLVETRA_HISTORYAPPENDER),
                {root, "ttyUSB0", QString::number(each), "a"});
    second.start(QStringLiteral(COLVETRA_HISTORYAPPENDER),
                 {root, "ttyUSB0", QString::number(each), "b"});
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QVERIFY2(first.exitCode() == 0, first.readAllStandardError().constData());
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());

    const history::History kept(root, "ttyUSB0");
    const history::Listing listing = kept.list();
    QVERIFY(listing.damagedLines.isEmpty());
    QSet<QString> names;
    QSet<QString> files;
    for (const history::Entry &entry : listing.entries) {
        names << entry.outcome;
        files << entry.path;
        QVERIFY2(QFileInfo::exists(entry.path), qPrintable(entry.path));
    }
    QCOMPARE(listing.entries.size(), 2 * each);
    QCOMPARE(names.size(), 2 * each);
    QCOMPARE(files.size(), 2 * each);
    // They did add at the same time: the index has their lines mixed.
    int turns = 0;
    QChar last;
    for (const history::Entry &entry : listing.entries) {
        turns += !last.isNull() && entry.outcome.at(0) != last;
        last = entry.outcome.at(0);
    }
    QVERIFY2(turns > 1, qPrintable(QString::number(turns)));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
