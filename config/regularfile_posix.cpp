#include "regularfile.h"

#include "filetext.h"
#include "nativename.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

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

// Whether a file system type is one of the kernel's views of the running system. Its files
// pass for regular files, but writing one changes the system (/proc/self/comm renames the
// process) or fails half-way.
bool isSystemType(long type)
{
#ifdef __linux__
    switch (static_cast<unsigned long>(type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(type);
    return false;
#endif
}

// Whether the file system holding the name (a folder will do) is such a view.
bool onSystemFileSystem(const QByteArray &name)
{
#ifdef __linux__
    struct statfs fs {};
    return ::statfs(name.constData(), &fs) == 0 && isSystemType(long(fs.f_type));
#else
    Q_UNUSED(name);
    return false;
#endif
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
        ::open(nativename::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

bool isSystemFile(int fd)
{
#ifdef __linux__
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && isSystemType(long(fs.f_type));
#else
    Q_UNUSED(fd);
    return false;
#endif
}

void checkWriteTarget(const QString &path)
{
    const QByteArray name = nativename::encode(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // A new name in one of the kernel's folders is no place for a file either.
        if (errno == ENOENT && onSystemFileSystem(nativename::folderOf(name)))
            throw Error(writeTargetRefusal(path, text(Cause::SystemFile)));
        return;
    }
    if (!S_ISREG(st.st_mode))
        throw Error(writeTargetRefusal(path, notRegular(st.st_mode)));
    if (onSystemFileSystem(name))
        throw Error(writeTargetRefusal(path, text(Cause::SystemFile)));
}

void checkWritable(const QString &path, WriteMode mode)
{
    checkWriteTarget(path);
    const QByteArray name = nativename::encode(path);
    const auto refuse = [&path](int code) {
        const QString cause = writeCause(code);
        return Error(writeRefusal(path, cause.isEmpty() ? systemError(long(code)) : cause));
    };
    struct stat st {};
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw refuse(errno);
    if (exists && ::access(name.constData(), W_OK) != 0)
        throw refuse(errno);
    if (exists && mode == WriteMode::Append)
        return;
    // A replaced file's new copy is made beside the file a symbolic link leads to.
    QByteArray folder = nativename::folderOf(name);
    if (exists) {
        if (char *real = ::realpath(name.constData(), nullptr)) {
            folder = nativename::folderOf(QByteArray(real));
            std::free(real);
        }
    }
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        throw refuse(errno);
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
