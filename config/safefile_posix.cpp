#include "safefile.h"

#include "filetext.h"
#include "nativename.h"
#include "regularfile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::safefile {

namespace {

// The causes the user can act on, named from the system's error number: never from a text,
// which follows the locale.
QString causeOf(int code)
{
    return regularfile::writeCause(code);
}

QString describe(int code, const char *stage)
{
    const QString cause = causeOf(code);
    if (!cause.isEmpty())
        return cause;
    if (code == 0)
        return QString::fromUtf8(stage);
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(stage),
                                         QString::fromLocal8Bit(std::strerror(code)));
}

Error failure(const QString &path, const QString &cause, bool existed)
{
    QString text = filetext::writeRefusal(path, cause);
    if (existed)
        text += QStringLiteral(" O arquivo que já existia não foi alterado.");
    return Error(text);
}

QByteArray absolute(const QByteArray &name)
{
    if (name.startsWith('/'))
        return name;
    char *current = ::getcwd(nullptr, 0);
    if (!current)
        return name;
    QByteArray whole(current);
    std::free(current);
    return name == "." ? whole : whole + '/' + name;
}

bool isFolder(const QByteArray &name)
{
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why the temporary file could not be made: the folder and the old file are asked directly,
// as the error of the creation alone does not tell a read-only system from a locked folder.
QString openCause(const QByteArray &target, int saved)
{
    const QByteArray folder = nativename::folderOf(target);
    const bool exists = ::access(target.constData(), F_OK) == 0;
    const bool folderAtName = isFolder(target);
    if (exists && !folderAtName && ::access(target.constData(), W_OK) != 0)
        return causeOf(errno == EACCES || errno == EPERM || errno == EROFS ? errno : EACCES);
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        const int folderError = errno;
        if ((folderError == EACCES || folderError == EPERM) && exists && !folderAtName) {
            // Writing over the file in place could leave it half-written: refuse plainly.
            return QStringLiteral("a pasta \"%1\" não permite criar arquivos novos, e a gravação "
                                  "segura precisa criar um arquivo temporário ao lado do "
                                  "arquivo antes de substituí-lo. Salve em outra pasta")
                .arg(nativename::shown(nativename::decode(absolute(folder))));
        }
        if (!causeOf(folderError).isEmpty())
            return causeOf(folderError);
    }
    if (folderAtName)
        return causeOf(EISDIR);
    return describe(saved, "o arquivo não pôde ser criado");
}

// The rename is only durable once the folder itself has reached the disk.
void syncFolder(const QString &path, const QByteArray &target)
{
    const int fd =
        ::open(nativename::folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; that is no failure of this save.
    if (result != 0 && saved != EINVAL && saved != ENOTSUP) {
        throw Error(QStringLiteral("O arquivo \"%1\" foi gravado, mas a pasta não pôde ser "
                                   "sincronizada com o disco: %2.")
                        .arg(nativename::shown(path),
                             causeOf(saved).isEmpty() ? QString::fromLocal8Bit(std::strerror(saved))
                                                      : causeOf(saved)));
    }
}

// A symbolic link is written through: the file it points to is replaced, the link stays.
QByteArray finalPath(const QByteArray &path)
{
    QByteArray name = path;
    for (int depth = 0; depth < 128; ++depth) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name;
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t size = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (size < 0 || size >= target.size())
            return path;
        target.truncate(qsizetype(size));
        // A relative target is relative to the link's own folder.
        name = target.startsWith('/') ? target : nativename::folderOf(name) + '/' + target;
    }
    return path;
}

// The temporary copy beside the file, removed again unless it took the file's place.
class TemporaryCopy {
public:
    TemporaryCopy() = default;
    ~TemporaryCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    TemporaryCopy(const TemporaryCopy &) = delete;
    TemporaryCopy &operator=(const TemporaryCopy &) = delete;

    // Creates a new name, never an existing one, with mode as its permissions from the first
    // moment on (the process's file-creation mask still applies). Returns the errno on failure.
    int create(const QByteArray &target, mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name =
                target + '.' +
                QByteArray::number(QRandomGenerator::system()->generate64(), 36).right(8);
            const int fd =
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                m_fd = fd;
                m_name = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int fd() const { return m_fd; }

    // Every byte goes out, or the error number of the write that failed.
    int writeAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t done = ::write(m_fd, data, size_t(left));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (done == 0)
                return EIO;
            data += done;
            left -= done;
        }
        return 0;
    }

    // Syncs, closes and renames over target: the file is replaced only when every byte
    // reached the disk, as a failed write or sync may only show here.
    int commit(const QByteArray &target)
    {
        if (::fsync(m_fd) != 0)
            return errno;
        const int result = ::close(m_fd);
        m_fd = -1;
        if (result != 0 && errno != EINTR)
            return errno;
        if (::rename(m_name.constData(), target.constData()) != 0)
            return errno;
        m_name.clear();
        return 0;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};

} // namespace

void write(const QString &path, const QByteArray &bytes, Access access)
{
    // A device, FIFO or socket would otherwise be replaced with a regular file (as root even
    // /dev/null).
    regularfile::checkWriteTarget(path);
    const bool ownerOnly = access == Access::OwnerOnly;
    const QByteArray name = finalPath(nativename::encode(path));
    struct stat old {};
    const bool existed = ::stat(name.constData(), &old) == 0 && S_ISREG(old.st_mode);

    // A file the user may not write is not replaced behind their back.
    if (existed && ::access(name.constData(), W_OK) != 0)
        throw failure(path, openCause(name, errno), existed);

    // A private copy is created 0600, so it is never readable by others, not even empty; the
    // process-wide file-creation mask is left alone, as other threads may create files now.
    TemporaryCopy copy;
    if (const int code = copy.create(name, ownerOnly ? 0600 : 0666); code != 0)
        throw failure(path, openCause(name, code), existed);
    // A replaced file keeps its permissions, unless the save is private.
    if (existed && !ownerOnly && ::fchmod(copy.fd(), old.st_mode & 07777) != 0)
        throw failure(path, describe(errno, "permissões não aplicadas"), existed);

    if (const int code = copy.writeAll(bytes); code != 0)
        throw failure(path, describe(code, "erro de gravação"), existed);
    if (const int code = copy.commit(name); code != 0)
        throw failure(path, describe(code, "não foi possível concluir"), existed);
    syncFolder(path, name);
}

} // namespace colvetra::safefile
