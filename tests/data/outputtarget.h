#pragma once

// Things that are not regular files, put where the program is told to write, for the tests
// that check it refuses them and leaves them as they were.

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Makes in folder the kind of target named and returns its path: "fifo" (no one reads it),
// "folder", "socket" (a bound AF_UNIX socket), "device", or "kernel file" (/proc/self/comm,
// which passes for a regular file: writing it renames the process). Root gets a private copy of the
// null device (mknod), so a fault would spoil the copy, not the system's; another user gets
// /dev/null itself, which only root could replace. An empty path means the set-up failed.
inline QString makeOutputTarget(const QString &kind, const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + kind;
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0644) == 0 ? path : QString();
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? path : QString();
    if (kind == QLatin1String("socket")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof(address.sun_path))
            return QString();
        qstrcpy(address.sun_path, name.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd); // the socket's name stays in the folder
        return bound ? path : QString();
    }
    if (kind == QLatin1String("kernel file"))
        return QStringLiteral("/proc/self/comm");
    if (kind == QLatin1String("device")) {
        if (::geteuid() != 0)
            return QStringLiteral("/dev/null");
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : QString();
    }
    return QString();
}

// What a node is, for comparing before and after: its type, mode, device number and inode.
inline QString nodeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("(missing)");
    return QStringLiteral("type %1 mode %2 device %3 inode %4")
        .arg(QString::number(st.st_mode & S_IFMT, 8), QString::number(st.st_mode & 07777, 8))
        .arg(quint64(st.st_rdev))
        .arg(quint64(st.st_ino));
}

// The kinds makeOutputTarget makes, with the cause the program's refusal names for each.
inline QList<std::pair<QString, QString>> refusedKinds()
{
    return {
        {QStringLiteral("fifo"), QStringLiteral("é um pipe (FIFO), não um arquivo comum")},
        {QStringLiteral("folder"), QStringLiteral("é uma pasta, não um arquivo")},
        {QStringLiteral("socket"), QStringLiteral("é um socket, não um arquivo comum")},
        {QStringLiteral("device"), QStringLiteral("é um dispositivo, não um arquivo comum")},
        {QStringLiteral("kernel file"),
         QStringLiteral("é um arquivo do sistema (como os de /proc e /sys), não um arquivo comum")},
    };
}

// What every writer says when it refuses path for that cause.
inline QString refusalText(const QString &path, const QString &cause)
{
    return QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2. Nada foi gravado; "
                          "escolha um arquivo comum ou um nome novo.")
        .arg(path, cause);
}

// A target of one kind in a private folder, and its node before the program meets it. An
// empty path means the set-up failed.
struct OutputTarget {
    explicit OutputTarget(const QString &kind)
        : path(dir.isValid() ? makeOutputTarget(kind, dir.path()) : QString()), before(nodeOf(path))
    {
    }
    QTemporaryDir dir;
    QString path;
    QString before;
};
