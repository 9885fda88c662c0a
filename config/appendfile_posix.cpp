#include "appendfile.h"

#include "filetext.h"
#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra {

namespace {

QString causeOf(int code)
{
    const QString cause = regularfile::writeCause(code);
    return cause.isEmpty() ? filetext::systemError(long(code)) : cause;
}

} // namespace

AppendFile::AppendFile(const QString &path) : m_path(path) {}

AppendFile::~AppendFile()
{
    close();
}

Error AppendFile::failure(const QString &cause) const
{
    return Error(
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.").arg(m_path, cause));
}

void AppendFile::check() const
{
    regularfile::checkWriteTarget(m_path);
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (::access(name.constData(), W_OK) != 0)
            throw failure(causeOf(errno));
        return;
    }
    if (errno != ENOENT)
        throw failure(causeOf(errno));
    // A new file: its folder must exist and take new files.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        throw failure(causeOf(errno));
}

void AppendFile::open()
{
    if (isOpen())
        return;
    check();
    // O_NONBLOCK: a FIFO with no reader fails at once instead of waiting for one. The mode
    // applies to a new file only; an existing one keeps its own.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw failure(errno == ENXIO ? filetext::text(filetext::Cause::NotRegular)
                                     : causeOf(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw failure(filetext::text(filetext::Cause::NotRegular));
    }
    m_fd = fd;
}

void AppendFile::append(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::write(int(m_fd), bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            const int code = errno;
            close();
            throw failure(causeOf(code));
        }
        done += put;
    }
}

void AppendFile::close()
{
    if (m_fd >= 0)
        ::close(int(m_fd));
    m_fd = -1;
}

} // namespace colvetra
