/*
 * Stores records as files in one folder per key, with an index of one JSON line per entry, and
 * reads them back as a sorted listing. Adding takes two steps: keep() saves the record's file,
 * then append() names it in the index and prunes old entries, both under the folder's lock. The
 * steps must run in that order, so that no line names a file not yet saved. list() parses the same
 * lines and merges in older backups, which it recognises by file name alone. Lines that do not
 * parse are reported by number and survive pruning.
 */
#include "history.h"

#include "appfolders.h"

#include "appendfile.h"
#include "backupfile.h"
#include "safefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace colvetra::history {

namespace {

// How long another program may hold the folder's lock before an append gives up. A lock
// older than its stale time was left by a program that died, and is taken over.
constexpr int kLockWaitMs = 10000;
constexpr int kStaleLockMs = 30000;

// Measured on the escaped name, where one byte of the key can take three characters.
constexpr int kLongName = 180;

// Each kind's word in the index and the user's word for it, in the enum's order.
struct KindWords {
    const char *name;
    const char *text;
};
// kindName() and kindText() use the enum's value as a subscript with no bounds check, so a new
// Kind needs its row here at the same position. Changing a word in the first column makes index
// lines already written with it unreadable.
constexpr KindWords kKinds[] = {
    {"read", "leitura"},
    {"write", "gravação"},
    {"prewrite", "antes da gravação"},
    {"backup", "cópia de segurança"},
};
// A shortened name has at most 120 + 1 + 64 = 185 characters: this prefix, "~" and the SHA-256 in
// hex. That stays below the 255 common file systems allow.
constexpr int kKeptPrefix = 120;

// Bytes of a multi-byte UTF-8 character fail every test here, whether char is signed or not, so
// they get escaped one by one.
bool isPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The first "%" is literal and "%1" is the marker: 'U' (0x55) gives "%55" and a line feed gives
// "%0A". The zero-filled width of 2 makes each escape exactly three characters, which folderName()
// counts on when it cuts a long name.
QString escaped(unsigned char c)
{
    return QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
}

// Expects a name already escaped, so lower case is enough: "COM3" has become "%43%4F%4D3" and no
// longer collides, while "com3" still does.
bool isReserved(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com\\d|lpt\\d)$"));
    return reserved.match(name).hasMatch();
}

// The match is exact, and a word it does not know makes entryOf() reject the line. A new Kind must
// be added to this list too, or its lines will count as damaged.
std::optional<Kind> kindOf(const QString &name)
{
    for (Kind kind : {Kind::Read, Kind::Write, Kind::PreWrite, Kind::Backup}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

// A name the index may give: a ".bk" in the folder itself, nothing that leads elsewhere.
bool isEntryName(const QString &name)
{
    // prune() deletes the files that index lines name, so a damaged or edited line must not reach
    // outside the folder: "../x.bk" fails on its leading dot and on the slash. Both separators and
    // the colon are refused on every system.
    return name.endsWith(QLatin1String(".bk")) && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

// Only the bare file name is written, and entryOf() joins it to the folder again, so a history
// still reads after its folder is moved. JSON escapes line breaks inside strings, so an outcome
// with several lines still takes one line of the index.
QByteArray lineOf(const Entry &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("kind"), kindName(entry.kind));
    object.insert(QStringLiteral("port"), entry.port);
    object.insert(QStringLiteral("outcome"), entry.outcome);
    object.insert(QStringLiteral("file"), QFileInfo(entry.path).fileName());
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Entry> entryOf(const QByteArray &line, const QDir &folder)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Entry entry;
    entry.time =
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    const std::optional<Kind> kind = kindOf(object.value(QStringLiteral("kind")).toString());
    const QString file = object.value(QStringLiteral("file")).toString();
    // Backup entries come from list()'s folder scan, so an index line of that kind is treated as
    // damaged. A missing time, kind or file also fails here, while a missing port or outcome just
    // reads as empty.
    if (!entry.time.isValid() || !kind || *kind == Kind::Backup || !isEntryName(file))
        return std::nullopt;
    entry.time = entry.time.toUTC();
    entry.kind = *kind;
    entry.port = object.value(QStringLiteral("port")).toString();
    entry.outcome = object.value(QStringLiteral("outcome")).toString();
    entry.path = folder.filePath(file);
    return entry;
}

Error indexFailure(const QString &index, const QString &cause)
{
    return Error(QStringLiteral("Não foi possível registrar no histórico \"%1\": %2")
                     .arg(QDir::toNativeSeparators(index), cause));
}

// The index's bytes, or empty when there is none yet.
QByteArray readIndex(const QString &path)
{
    QFile file(path);
    // Tested before opening, so that a history not yet begun is told apart from one that cannot be
    // read, which throws.
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Não foi possível ler o histórico \"%1\": %2.")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return file.readAll();
}

// Drops the oldest reads and writes beyond kKept: the index is replaced whole (a crash leaves
// the old one or the new), then the files no line names any more go.
void prune(const QString &indexPath, const QDir &folder)
{
    // append() still holds the lock here. Without it, a line another program added between this
    // read and the rewrite below would be lost.
    const QByteArray content = readIndex(indexPath);
    // Text ending in a line feed splits into one empty piece too many ("a\nb\n" gives "a", "b" and
    // ""). Kept, it would add a blank line at each rewrite.
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int prunable = 0;
    QList<std::optional<Entry>> entries;
    for (const QByteArray &line : std::as_const(lines)) {
        entries << entryOf(line, folder);
        if (entries.last() && entries.last()->kind != Kind::PreWrite)
            ++prunable;
    }
    // With 203 reads and writes the excess is 3, and the loop below drops the first three such
    // lines. PreWrite and damaged lines are not counted and are not dropped.
    int excess = prunable - kKept;
    if (excess <= 0)
        return;
    QByteArray kept;
    QStringList gone;
    for (int i = 0; i < lines.size(); ++i) {
        const std::optional<Entry> &entry = entries.at(i);
        // Oldest means nearest the top, since lines are added at the end; the times are not
        // compared.
        if (excess > 0 && entry && entry->kind != Kind::PreWrite) {
            --excess;
            gone << entry->path;
            continue;
        }
        // A damaged line stays as it is: it is still reported.
        kept += lines.at(i) + '\n';
    }
    safefile::write(indexPath, kept, safefile::Access::OwnerOnly);
    // A file that cannot be removed is left behind without an error, as no line names it any more.
    for (const QString &path : std::as_const(gone))
        QFile::remove(path);
}

// Whether the index ends in the middle of a line (a write cut short): the next line must not
// be glued to it.
bool endsMidLine(const QString &path)
{
    // An index that is missing, empty or unreadable counts as ending cleanly. Only the last byte
    // is read, so the cost does not grow with the index.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    if (!file.seek(file.size() - 1))
        return false;
    char last = '\n';
    return file.getChar(&last) && last != '\n';
}

} // namespace

QString kindName(Kind kind)
{
    return QLatin1String(kKinds[int(kind)].name);
}

// The user's words have accents and need decoding as UTF-8, while the index words are plain ASCII.
QString kindText(Kind kind)
{
    return QString::fromUtf8(kKinds[int(kind)].text);
}

QString defaultRoot()
{
    return QDir(appfolders::dataFolder()).filePath(QStringLiteral("history"));
}

QString folderName(const QString &key)
{
    if (key.isEmpty())
        throw Error(QStringLiteral("O histórico precisa do nome de uma placa ou de uma porta."));
    const QByteArray bytes = key.toUtf8();
    QString name;
    for (const char c : bytes)
        name += isPlain(c) ? QString(QLatin1Char(c)) : escaped(static_cast<unsigned char>(c));
    // "con" becomes "%63on". A reserved name begins with a plain letter, so its first character
    // and the key's first byte are the same one.
    if (isReserved(name))
        name = escaped(static_cast<unsigned char>(bytes.at(0))) + name.mid(1);
    if (name.size() > kLongName) {
        name = name.left(kKeptPrefix);
        // A "%XX" cut in two would read as another byte.
        const int percent = int(name.lastIndexOf(QLatin1Char('%')));
        // In a 120-character cut, a "%" at position 118 has only one digit left and is dropped
        // with it; at 117 its escape is whole and stays.
        if (percent >= 0 && percent > name.size() - 3)
            name.truncate(percent);
        // "~" is itself escaped in ordinary names, so a shortened name cannot equal an unshortened
        // one. The hash covers the whole key and keeps apart long keys that begin alike.
        name += QLatin1Char('~') +
                QString::fromLatin1(
                    QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    return name;
}

// The line numbers are printed as given, so they must already count from 1, as
// Listing::damagedLines does.
QString damageText(const QString &folder, const QList<int> &lines)
{
    if (lines.isEmpty())
        return QString();
    QStringList numbers;
    for (int line : lines)
        numbers << QString::number(line);
    const QString where =
        QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kIndexName)));
    if (lines.size() == 1) {
        return QStringLiteral("O histórico \"%1\" tem uma linha danificada (linha %2), que foi "
                              "ignorada; as outras entradas estão listadas.")
            .arg(where, numbers.first());
    }
    return QStringLiteral("O histórico \"%1\" tem %2 linhas danificadas (linhas %3), que foram "
                          "ignoradas; as outras entradas estão listadas.")
        .arg(where, QString::number(lines.size()), numbers.join(QStringLiteral(", ")));
}

// Only works out the path and creates nothing on disk. An empty key throws from folderName(), so
// no History exists without a folder name.
History::History(const QString &root, const QString &key)
    : m_key(key), m_folder(QDir(root).filePath(folderName(key)))
{
}

QString History::indexPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kIndexName));
}

Entry History::keep(Kind kind, const QString &port, const QString &outcome,
                    const QByteArray &record, const QString &name) const
{
    Entry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.kind = kind;
    entry.port = port;
    entry.outcome = outcome;
    QString file = name;
    // The name uses local time while the entry keeps UTC: a read at 17:25:01.123 UTC, three hours
    // behind, is named "read-20261215-142501-123.bk". A name the caller gives must satisfy
    // isEntryName(), or its index line will not read back.
    if (file.isEmpty()) {
        file = QStringLiteral("%1-%2.bk")
                   .arg(kindName(kind),
                        entry.time.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    }
    // The root is private from its creation on, like each board's folder in it.
    const QString root = QFileInfo(m_folder).absolutePath();
    // Permissions are set only when this call creates the root; one that already exists keeps its
    // own.
    if (!QFileInfo::exists(root) && QDir().mkpath(root))
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    entry.path = backupfile::save(m_folder, file, record);
    return entry;
}

void History::append(const Entry &entry) const
{
    const QString index = indexPath();
    // Held until the function returns or throws, so the check for a cut line, the append and the
    // pruning act as one step for other programs using this class. The lock file lives in the
    // entry's folder, which keep() must have filled first.
    QLockFile lock(QDir(m_folder).filePath(QLatin1String(kLockName)));
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs)) {
        throw indexFailure(index, QStringLiteral("outro programa está usando o histórico há "
                                                 "mais de 10 segundos."));
    }
    QByteArray line = lineOf(entry);
    // The line feed goes out in the same append as the entry, so the cut fragment stays alone on
    // its line as one damaged line and the new entry reads back whole.
    if (endsMidLine(index))
        line.prepend('\n');
    AppendFile file(index);
    try {
        file.open();
        file.append(line);
        file.close();
    } catch (const Error &error) {
        throw indexFailure(index, error.text());
    }
    try {
        // By now the line is in the index. An Error from here therefore does not mean the entry is
        // missing, and calling append() again would list it twice.
        prune(index, QDir(m_folder));
    } catch (const Error &error) {
        throw Error(
            QStringLiteral("O histórico \"%1\" não pôde ser reduzido às %2 entradas "
                           "mais novas: %3")
                .arg(QDir::toNativeSeparators(index), QString::number(kKept), error.text()));
    }
}

Entry History::add(Kind kind, const QString &port, const QString &outcome, const QByteArray &record,
                   const QString &name) const
{
    const Entry entry = keep(kind, port, outcome, record, name);
    append(entry);
    return entry;
}

void History::offerBackups(const QString &folder, const QString &prefix)
{
    // Only remembered here: list() scans the folder each time it is called, and skips the scan if
    // either value is empty. A second call replaces the first.
    m_backupFolder = folder;
    m_backupPrefix = prefix;
}

Listing History::list() const
{
    Listing listing;
    const QDir folder(m_folder);
    const QByteArray content = readIndex(indexPath());
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        // Blank lines are passed over without being reported, but they still count, so a damaged
        // line's number matches what a text editor shows.
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const std::optional<Entry> entry = entryOf(lines.at(i), folder);
        if (entry)
            listing.entries << *entry;
        else
            listing.damagedLines << i + 1;
    }
    if (!m_backupFolder.isEmpty() && !m_backupPrefix.isEmpty()) {
        // The prefix is escaped because a port name may hold characters special to a pattern, such
        // as ".". The optional group also accepts a number after the time, as in
        // "ttyUSB0-20261215-142501-2.bk".
        const QRegularExpression name(QStringLiteral("^%1-(\\d{8}-\\d{6})(-\\d+)?\\.bk$")
                                          .arg(QRegularExpression::escape(m_backupPrefix)));
        const QDir backups(m_backupFolder);
        const QStringList files = backups.entryList({QStringLiteral("*.bk")}, QDir::Files);
        for (const QString &file : files) {
            const QRegularExpressionMatch match = name.match(file);
            if (!match.hasMatch())
                continue;
            Entry entry;
            // The name holds local time, which is converted to UTC to sort correctly among the
            // index's entries.
            entry.time =
                QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss")).toUTC();
            entry.kind = Kind::Backup;
            // The file name records no port or outcome of its own, so the key stands in for the
            // port and the outcome stays empty.
            entry.port = m_key;
            entry.path = backups.filePath(file);
            listing.entries << entry;
        }
    }
    // Newest first; of two at the same time, the one the index names later.
    std::reverse(listing.entries.begin(), listing.entries.end());
    // Equal times compare as equal and a stable sort leaves them in the reversed order: index
    // lines A then B with one time come out as B, A. Backups were added last, so they precede
    // index entries of the same time.
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [](const Entry &a, const Entry &b) { return a.time > b.time; });
    return listing;
}

} // namespace colvetra::history
