#include "boardlistcommands.h"

#include "appfolders.h"
#include "boardlist.h"
#include "boardport.h"
#include "error.h"
#include "output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace colvetra::cli {

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The settings file, read; nothing after saying why when it cannot be read and the command
// must change it.
std::unique_ptr<AppSettings> openSettings(bool changing)
{
    auto settings = std::make_unique<AppSettings>(appfolders::settingsFile());
    if (settings->isReadOnly()) {
        printError(changing ? settings->problem() + QStringLiteral("\nNada foi gravado.")
                            : settings->problem());
        return nullptr;
    }
    return settings;
}

// The options the command line gives a board; the files given are checked as a connection
// would read them (a board's others are checked when it is used).
void applyOptions(Board &board, const Invocation &invocation)
{
    RemoteOptions given;
    given.caFile = invocation.caFile;
    given.certFile = invocation.certFile;
    given.keyFile = invocation.keyFile;
    checkRemoteFiles(given);
    if (!invocation.caFile.isEmpty())
        board.caFile = invocation.caFile;
    if (!invocation.certFile.isEmpty()) {
        board.certFile = invocation.certFile;
        board.keyFile = invocation.keyFile;
    }
    if (invocation.hasNote)
        board.note = invocation.note;
    if (invocation.insecure)
        board.plainAllowed = true;
}

// Makes one change to the list, saved at once: 0, or 1 after saying why it was refused.
int changeBoards(const std::function<void(BoardList &)> &change)
{
    const std::unique_ptr<AppSettings> settings = openSettings(true);
    if (!settings)
        return 1;
    BoardList list(*settings);
    try {
        change(list);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    return 0;
}

} // namespace

int listBoards(bool json)
{
    const std::unique_ptr<AppSettings> settings = openSettings(false);
    if (!settings)
        return 1;
    const BoardList list(*settings);
    if (json) {
        QJsonArray array;
        for (const Board &board : list.boards()) {
            array.append(QJsonObject{{QStringLiteral("name"), board.name},
                                     {QStringLiteral("port"), board.port},
                                     {QStringLiteral("ca"), board.caFile},
                                     {QStringLiteral("cert"), board.certFile},
                                     {QStringLiteral("key"), board.keyFile},
                                     {QStringLiteral("note"), board.note},
                                     {QStringLiteral("plain_allowed"), board.plainAllowed}});
        }
        writeOut(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return 0;
    }
    QStringList lines;
    for (const Board &board : list.boards()) {
        // A note is one field: its line breaks and tabs would split it.
        QString note = board.note;
        note.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << QStringList{board.name,
                             board.port,
                             orDash(board.caFile),
                             orDash(board.certFile),
                             orDash(board.keyFile),
                             orDash(note)}
                     .join(QLatin1Char('\t'));
    }
    printOut(lines);
    return 0;
}

int addBoard(const Invocation &invocation)
{
    return changeBoards([&invocation](BoardList &list) {
        Board board;
        board.name = invocation.operands.at(0);
        board.port = rememberedPort(invocation.operands.at(1));
        applyOptions(board, invocation);
        list.add(board);
    });
}

int editBoard(const Invocation &invocation)
{
    return changeBoards([&invocation](BoardList &list) {
        const QString name = invocation.operands.at(0);
        const Board *old = list.find(name);
        if (!old)
            throw Error(QStringLiteral("Não há repetidora chamada \"%1\".").arg(name));
        Board board = *old;
        if (!invocation.newName.isEmpty())
            board.name = invocation.newName;
        if (!invocation.port.isEmpty()) {
            board.port = rememberedPort(invocation.port);
            // The consent was for the address it was given for.
            if (board.port != old->port)
                board.plainAllowed = false;
        }
        applyOptions(board, invocation);
        list.replace(old->name, board);
    });
}

int removeBoard(const Invocation &invocation)
{
    return changeBoards([&invocation](BoardList &list) { list.remove(invocation.operands.at(0)); });
}

} // namespace colvetra::cli
