#include "regularfile.h"

#include "filetext.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::regularfile {

using namespace filetext;

namespace {

// Why a file could not be opened or read, in the user's words.
QString readCause(int code)
{
    switch (code) {
    case ENOENT:
        return text(Cause::Missing);
    case EACCES:
    case EPERM:
        return text(Cause::NoReadPermission);
    case ENXIO:
        return text(Cause::NotRegular);
    case EISDIR:
        return text(Cause::Folder);
    case ENOTDIR:
        return text(Cause::NotAFolder);
    case ENAMETOOLONG:
        return text(Cause::NameTooLong);
    case ELOOP:
        return text(Cause::LinkLoop);
    case EIO:
        return text(Cause::IoError);
    default:
        return systemError(long(code));
    }
}

QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return text(Cause::Folder);
    if (S_ISFIFO(mode))
        return text(Cause::Fifo);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return text(Cause::Device);
    if (S_ISSOCK(mode))
        return text(Cause::Socket);
    return text(Cause::NotRegular);
}

// Closes the file however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

QByteArray read(const QString &path, qint64 limit, const QString &tooLarge)
{
    const auto refuse = [&path](const QString &why) { return Error(readRefusal(path, why)); };
    // Without O_NONBLOCK a FIFO would wait for a writer for ever, on the window's thread.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw refuse(readCause(errno));
    const Descriptor closer{fd};

    // The open file itself is asked, so it cannot be swapped between the check and the read.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw refuse(readCause(errno));
    if (!S_ISREG(st.st_mode))
        throw refuse(notRegular(st.st_mode));

    // What is read is limited, not what the size says: /proc files report 0 and a file may grow.
    QByteArray content(qsizetype(limit + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < content.size()) {
        const ssize_t got = ::read(fd, content.data() + total, size_t(content.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw refuse(readCause(errno));
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        throw refuse(tooLarge);
    content.truncate(qsizetype(total));
    return content;
}

void checkWriteTarget(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    throw Error(writeTargetRefusal(path, notRegular(st.st_mode)));
}

QString writeCause(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return text(Cause::DiskFull);
    case EFBIG:
        return text(Cause::TooLarge);
    case EROFS:
        return text(Cause::ReadOnlyFileSystem);
    case EACCES:
    case EPERM:
        return text(Cause::NoWritePermission);
    case ENOENT:
        return text(Cause::FolderMissing);
    case ENOTDIR:
        return text(Cause::NotAFolder);
    case EISDIR:
        return text(Cause::IsFolder);
    case ENAMETOOLONG:
        return text(Cause::NameTooLong);
    case EIO:
        return text(Cause::IoError);
    default:
        return QString();
    }
}

} // namespace colvetra::regularfile
