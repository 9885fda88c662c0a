#include "backupfile.h"

#include "configfile.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::backupfile {

namespace {

// How many names are tried before giving up: the time's name and its "-2" to "-99".
constexpr int kNames = 99;

// The shared causes, and the one only an exclusive rename meets.
QString causeOf(int code)
{
    const QString cause = regularfile::writeCause(code);
    if (!cause.isEmpty())
        return cause;
    if (code == EINVAL) {
        // A rename that refuses to replace is what the file system does not offer.
        return QStringLiteral("o sistema de arquivos não permite dar nome ao arquivo sem o "
                              "risco de substituir outro");
    }
    return QString::fromLocal8Bit(std::strerror(code));
}

Error fileFailure(const QString &path, int code)
{
    return Error(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                     .arg(path, causeOf(code)));
}

// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up, for the caller to close.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes it, reporting the error the close found (NFS reports a failed write there).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Opens the folder, making it (readable by the user alone) when it is not there. Whoever else
// can change a folder can swap a backup's name for a link elsewhere, or the backup itself.
int openFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const auto isLink = [&path] {
        struct stat st {};
        return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST))
            throw Error(QStringLiteral("Não foi possível criar a pasta %1.").arg(folder));
    }
    // No link is followed, also one put there after the look above (a link to a folder is
    // refused as "not a folder").
    Descriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const int saved = errno;
        if (saved == ELOOP || isLink()) {
            throw Error(QStringLiteral("A pasta das cópias de segurança \"%1\" é um link "
                                       "simbólico, e por segurança não é usada. Apague o link "
                                       "(a pasta é criada de novo na próxima gravação) ou "
                                       "troque-o por uma pasta sua.")
                            .arg(folder));
        }
        if (saved == ENOTDIR)
            throw Error(QStringLiteral("\"%1\" não é uma pasta.").arg(folder));
        throw Error(QStringLiteral("Não foi possível abrir a pasta \"%1\": %2.")
                        .arg(folder, causeOf(saved)));
    }
    if (::fstat(fd.get(), &st) != 0)
        throw Error(QStringLiteral("Não foi possível abrir a pasta \"%1\": %2.")
                        .arg(folder, causeOf(errno)));
    if (st.st_uid != ::geteuid()) {
        throw Error(QStringLiteral("A pasta das cópias de segurança \"%1\" pertence a outro "
                                   "usuário, e por segurança não é usada. Apague-a ou passe-a "
                                   "para o seu usuário.")
                        .arg(folder));
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        throw Error(QStringLiteral("A pasta das cópias de segurança \"%1\" pode ser alterada "
                                   "por outros usuários (permissões %2), e por segurança não é "
                                   "usada. Deixe-a só para você (chmod 700 \"%1\").")
                        .arg(folder, QString::number(st.st_mode & 07777, 8)));
    }
    return fd.release();
}

// Writes every byte and syncs them; the error number, or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    return name.chopped(3) + QStringLiteral("-%1.bk").arg(n);
}

} // namespace

QString save(const QString &folderPath, const QString &name, const QByteArray &record)
{
    const QString folder = QDir::cleanPath(folderPath);
    const Descriptor dir(openFolder(folder));
    const QDir where(folder);

    // The temporary file: exclusive creation, so nothing planted at its name is followed.
    QByteArray temp;
    Descriptor file;
    for (int tries = 0; file.get() < 0 && tries < kNames; ++tries) {
        temp = QFile::encodeName(QLatin1Char('.') + name + QLatin1Char('.') +
                                 QString::number(QRandomGenerator::global()->generate(), 36));
        file.reset(::openat(dir.get(), temp.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0 && errno != EEXIST)
            throw fileFailure(where.filePath(name), errno);
    }
    if (file.get() < 0)
        throw fileFailure(where.filePath(name), EEXIST);

    // The backup counts as made only once every byte is on the disk.
    int code = writeAll(file.get(), configfile::encode(record) + "\r\n");
    if (file.close() != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlinkat(dir.get(), temp.constData(), 0);
        throw fileFailure(where.filePath(name), code);
    }

    // A rename that never replaces: a name taken by anything, a dangling link included, is
    // passed over for the next one.
    for (int n = 1; n <= kNames; ++n) {
        const QString candidate = numbered(name, n);
        const QByteArray target = QFile::encodeName(candidate);
        if (::renameat2(dir.get(), temp.constData(), dir.get(), target.constData(),
                        RENAME_NOREPLACE) != 0) {
            code = errno;
            if (code == EEXIST)
                continue;
            ::unlinkat(dir.get(), temp.constData(), 0);
            throw fileFailure(where.filePath(candidate), code);
        }
        // The name is only durable once the folder itself has reached the disk.
        if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
            code = errno;
            ::unlinkat(dir.get(), target.constData(), 0);
            throw fileFailure(where.filePath(candidate), code);
        }
        return where.filePath(candidate);
    }
    ::unlinkat(dir.get(), temp.constData(), 0);
    throw Error(QStringLiteral("Não foi possível gravar a cópia de segurança na pasta \"%1\": "
                               "os nomes %2 a %3 já estão em uso.")
                    .arg(folder, name, numbered(name, kNames)));
}

} // namespace colvetra::backupfile
