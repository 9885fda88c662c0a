#include "safefile.h"

#include "regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::safefile {

namespace {

// The causes the user can act on. Qt's own text may be "Unknown error", or stale, so the
// cause is named here from the system's error number.
QString causeOf(int code)
{
    return regularfile::writeCause(code);
}

constexpr std::initializer_list<int> kKnown = {ENOSPC, EDQUOT, EFBIG,   EROFS,        EACCES,
                                               EPERM,  ENOENT, ENOTDIR, ENAMETOOLONG, EIO};

// The error number behind a failure: the one the call left, or else the one whose system
// text Qt reported.
int codeOf(int saved, const QFileDevice &file)
{
    if (!causeOf(saved).isEmpty())
        return saved;
    const QString text = file.errorString();
    for (int code : kKnown) {
        if (text.contains(QString::fromLocal8Bit(std::strerror(code)), Qt::CaseInsensitive))
            return code;
    }
    return 0;
}

Error failure(const QString &path, const QString &cause, bool existed)
{
    QString text = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(path, cause);
    if (existed)
        text += QStringLiteral(" O arquivo que já existia não foi alterado.");
    return Error(text);
}

QString describe(int code, const QFileDevice &file, const char *stage)
{
    const QString cause = causeOf(code);
    if (!cause.isEmpty())
        return cause;
    const QString qt = file.errorString();
    if (qt.isEmpty() || qt == QLatin1String("Unknown error"))
        return QString::fromUtf8(stage);
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(stage), qt);
}

// Why the temporary file could not be made: the folder and the old file are asked directly,
// as Qt's text does not tell a read-only system from a locked folder.
QString openCause(const QString &path, int saved, const QSaveFile &file)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const bool exists = ::access(target.constData(), F_OK) == 0;
    if (exists && !info.isDir() && ::access(target.constData(), W_OK) != 0)
        return causeOf(errno == EACCES || errno == EPERM || errno == EROFS ? errno : EACCES);
    if (::access(folder.constData(), W_OK | X_OK) != 0) {
        const int folderError = errno;
        if ((folderError == EACCES || folderError == EPERM) && exists && !info.isDir()) {
            // Writing over the file in place could leave it half-written: refuse plainly.
            return QStringLiteral("a pasta \"%1\" não permite criar arquivos novos, e a gravação "
                                  "segura precisa criar um arquivo temporário ao lado do "
                                  "arquivo antes de substituí-lo. Salve em outra pasta")
                .arg(info.absolutePath());
        }
        if (!causeOf(folderError).isEmpty())
            return causeOf(folderError);
    }
    if (info.isDir())
        return causeOf(EISDIR);
    return describe(codeOf(saved, file), file, "o arquivo não pôde ser criado");
}

// The rename is only durable once the folder itself has reached the disk.
void syncFolder(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; that is no failure of this save.
    if (result != 0 && saved != EINVAL && saved != ENOTSUP) {
        throw Error(QStringLiteral("O arquivo \"%1\" foi gravado, mas a pasta não pôde ser "
                                   "sincronizada com o disco: %2.")
                        .arg(path, causeOf(saved).isEmpty()
                                       ? QString::fromLocal8Bit(std::strerror(saved))
                                       : causeOf(saved)));
    }
}

// Sets the process's file-creation mask for as long as it lives.
class CreationMask {
public:
    explicit CreationMask(bool ownerOnly) : m_active(ownerOnly)
    {
        if (m_active)
            m_old = ::umask(077);
    }
    ~CreationMask()
    {
        if (m_active)
            ::umask(m_old);
    }
    CreationMask(const CreationMask &) = delete;
    CreationMask &operator=(const CreationMask &) = delete;

private:
    bool m_active;
    mode_t m_old = 0;
};

} // namespace

void write(const QString &path, const QByteArray &bytes, Access access)
{
    // Qt would replace a device, FIFO or socket with a regular file (as root even /dev/null).
    regularfile::checkWriteTarget(path);
    const bool ownerOnly = access == Access::OwnerOnly;
    const bool existed = QFileInfo(path).isFile();
    QSaveFile file(path);
    {
        // Qt makes the copy as an unnamed file (O_TMPFILE) where the system can, named only at
        // commit; where it cannot, the mask makes the named copy 0600 from its creation.
        const CreationMask mask(ownerOnly);
        errno = 0;
        if (!file.open(QIODevice::WriteOnly)) {
            const int saved = errno;
            throw failure(path, openCause(path, saved, file), existed);
        }
    }
    // Qt gives the copy the old file's permissions before any byte is written; a private one
    // must stay private.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const int saved = errno;
        file.cancelWriting();
        throw failure(path, describe(codeOf(saved, file), file, "permissões não aplicadas"),
                      existed);
    }

    // write() only buffers and commit() would rename even after a failed flush: every byte
    // must be on its way to the disk before the old file is replaced.
    errno = 0;
    const bool written = file.write(bytes) == bytes.size();
    int saved = errno;
    bool flushed = false;
    if (written) {
        errno = 0;
        flushed = file.flush();
        saved = errno;
    }
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        const QString cause = describe(codeOf(saved, file), file, "erro de gravação");
        file.cancelWriting();
        throw failure(path, cause, existed);
    }
    errno = 0;
    if (!file.commit()) {
        saved = errno;
        throw failure(path, describe(codeOf(saved, file), file, "não foi possível concluir"),
                      existed);
    }
    syncFolder(path);
}

} // namespace colvetra::safefile
