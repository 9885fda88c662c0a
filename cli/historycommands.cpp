/*
 * Finds the history of a board or port, prints it as tab-separated lines or JSON, and turns an
 * operand such as PLACA@3 into the path of a saved file. Listing and lookup both go through
 * historyOf(), so the same text leads them to the same key and folder. An entry's number is its
 * position in the list at that moment, not something stored with it: once a newer entry is added,
 * what was @1 becomes @2.
 */
#include "historycommands.h"

#include "appfolders.h"
#include "appsettings.h"
#include "boardlink.h"
#include "boardlist.h"
#include "output.h"
#include "writecycle.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace colvetra::cli {

history::History historyOf(const QString &board)
{
    // A board of the list keeps its history under its name, as the commands that use it do;
    // a port under its own.
    QString key = BoardLink::historyKeyOf(board);
    QString port = board;
    // Text that cannot be a board's name skips the settings altogether and keeps the key and port
    // set above.
    if (BoardList::couldBeName(board)) {
        AppSettings settings(appfolders::settingsFile());
        if (const Board *found = BoardList(settings).find(board)) {
            key = found->name;
            port = found->port;
        }
    }
    history::History kept(history::defaultRoot(), key);
    // The older backups are matched by a prefix made from the port, not by the key the history is
    // kept under.
    kept.offerBackups(BoardLink::defaultBackupFolder(), WriteCycle::backupPrefix(port));
    return kept;
}

int listHistory(const QString &board, bool json)
{
    history::Listing listing;
    const history::History kept = historyOf(board);
    try {
        // An index that cannot be read ends the command before anything reaches standard output,
        // so a reader of the JSON never gets half a document.
        listing = kept.list();
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    if (json) {
        QJsonArray entries;
        int number = 0;
        for (const history::Entry &entry : std::as_const(listing.entries)) {
            QJsonObject object;
            object.insert(QStringLiteral("number"), ++number);
            object.insert(QStringLiteral("time"), entry.time.toString(Qt::ISODateWithMs));
            object.insert(QStringLiteral("kind"), history::kindName(entry.kind));
            object.insert(QStringLiteral("outcome"), entry.outcome);
            object.insert(QStringLiteral("port"), entry.port);
            object.insert(QStringLiteral("file"), QDir::toNativeSeparators(entry.path));
            entries.append(object);
        }
        QJsonArray damaged;
        for (int line : std::as_const(listing.damagedLines))
            damaged.append(line);
        QJsonObject whole;
        whole.insert(QStringLiteral("board"), kept.key());
        whole.insert(QStringLiteral("folder"), QDir::toNativeSeparators(kept.folder()));
        whole.insert(QStringLiteral("entries"), entries);
        whole.insert(QStringLiteral("damagedLines"), damaged);
        writeOut(QJsonDocument(whole).toJson(QJsonDocument::Indented));
    } else {
        QStringList lines;
        int number = 0;
        for (const history::Entry &entry : std::as_const(listing.entries)) {
            // An empty outcome or port becomes "-" so that the line keeps its six columns; the
            // JSON leaves it as an empty string. The time is local here.
            lines << QStringList{QString::number(++number),
                                 entry.time.toLocalTime().toString(
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 history::kindText(entry.kind),
                                 entry.outcome.isEmpty() ? QStringLiteral("-") : entry.outcome,
                                 entry.port.isEmpty() ? QStringLiteral("-") : entry.port,
                                 QDir::toNativeSeparators(entry.path)}
                         .join(QLatin1Char('\t'));
        }
        printOut(lines);
        // The notice goes to standard error, so a pipe gets no line that could pass for an entry.
        // The status is still 0.
        if (listing.entries.isEmpty()) {
            printError(QStringLiteral("O histórico de \"%1\" está vazio (pasta \"%2\").")
                           .arg(kept.key(), QDir::toNativeSeparators(kept.folder())));
        }
    }
    // Damaged lines are reported after either form of output and do not change the status: the
    // entries that could be read were listed.
    const QString damage = history::damageText(kept.folder(), listing.damagedLines);
    if (!damage.isEmpty())
        printError(damage);
    return 0;
}

namespace {

const QRegularExpression &entryPattern()
{
    // The first group is greedy, so the split falls at the last @: "a@b@3" gives "a@b" and "3".
    static const QRegularExpression entry(QStringLiteral("^(.+)@(\\d+)$"));
    return entry;
}

} // namespace

bool namesEntry(const QString &operand)
{
    // An existing file wins, so a file really called "X@2" can still be named. The disk is asked
    // only about operands of that shape.
    return entryPattern().match(operand).hasMatch() && !QFileInfo::exists(operand);
}

QString entryFile(const QString &operand)
{
    if (!namesEntry(operand))
        return operand;
    const QRegularExpressionMatch match = entryPattern().match(operand);
    const QString board = match.captured(1);
    const history::History kept = historyOf(board);
    const history::Listing listing = kept.list();
    bool ok = false;
    // The pattern takes any count of digits, so a number too large for an int gets this far;
    // toInt() then clears ok and it is refused like @0.
    const int number = match.captured(2).toInt(&ok);
    if (!ok || number < 1 || number > listing.entries.size()) {
        // The three-string arg() fills every place in one pass, so a "%2" typed in the operand is
        // not taken for a placeholder.
        throw Error(QStringLiteral("\"%1\": o histórico de \"%2\" tem %3 entradas, de @1 (a "
                                   "mais nova) a @%3 (veja colvetra history %2).")
                        .arg(operand, kept.key(), QString::number(listing.entries.size())));
    }
    // Numbers start at 1 and the list at 0: of five entries, @1 is at(0) and @5 is at(4).
    return listing.entries.at(number - 1).path;
}

} // namespace colvetra::cli
