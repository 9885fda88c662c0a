/*
 * Turns a typed port or a listed board into a ResolvedPort, reading its TLS files before anything
 * is opened. Both resolvers end in checkRemoteFiles(), so a bad file throws before a result is
 * returned. rememberedPort() stands apart and only rewrites the text to be stored.
 */
#include "boardport.h"

#include "boardlink.h"
#include "portlist.h"
#include "portname.h"

namespace colvetra {

RemoteOptions boardRemoteOptions(const Board &board, RemoteOptions base)
{
    if (base.caFile.isEmpty())
        base.caFile = board.caFile;
    // The certificate and its key go together: a certificate given replaces both.
    if (base.certFile.isEmpty()) {
        // A key given without a certificate is overwritten here, even by an empty one, so the pair
        // never mixes two sources.
        base.certFile = board.certFile;
        base.keyFile = board.keyFile;
    }
    if (board.plainAllowed && !base.plainAllowed.contains(board.port))
        base.plainAllowed << board.port;
    return base;
}

void checkRemoteFiles(const RemoteOptions &options)
{
    for (const QString &file : {options.caFile, options.certFile, options.keyFile}) {
        if (!file.isEmpty())
            readPemFile(file);
    }
}

ResolvedPort resolveBoard(const Board &board, const RemoteOptions &given)
{
    ResolvedPort resolved{board.port, boardRemoteOptions(board, given), board.name};
    checkRemoteFiles(resolved.remote);
    return resolved;
}

ResolvedPort resolvePort(const QString &text, const BoardList &boards, const RemoteOptions &given)
{
    if (BoardList::couldBeName(text)) {
        if (const Board *board = boards.find(text))
            return resolveBoard(*board, given);
    }
    ResolvedPort resolved{text, given, QString()};
    checkRemoteFiles(resolved.remote);
    return resolved;
}

QString rememberedPort(const QString &port, const QString &stableFolder)
{
    const QString typed = port.trimmed();
    // The prefix also matches "rfc2217s"; a malformed address is kept as typed, only trimmed.
    if (typed.startsWith(QLatin1String("rfc2217"), Qt::CaseInsensitive))
        return BoardLink::canonicalAddress(typed).value_or(typed);
    const QString path = portname::path(typed);
    const QString stable = stableDevicePath(path, stableFolder);
    // Compared with path, not typed, so "ttyUSB0" without a stable name stays as typed.
    return stable != path ? stable : typed;
}

} // namespace colvetra
