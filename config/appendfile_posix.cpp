#include "appendfile.h"

#include "filetext.h"
#include "nativename.h"
#include "regularfile.h"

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

// Closes a descriptor unless it is handed on.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int kept = fd;
        fd = -1;
        return kept;
    }
};

constexpr int kWriteFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;

} // namespace

void AppendFile::check() const
{
    regularfile::checkWritable(m_path, regularfile::WriteMode::Append);
}

// Nothing but a regular file is ever opened for writing: opening a serial device, even to be
// refused at once, raises its DTR line and restarts the board behind it. So the name is first
// looked up with O_PATH, which follows a symbolic link but opens nothing, the file found is
// checked, and that very file (not the name, which may have changed meanwhile) is opened
// through /proc/self/fd. A new file is created with O_EXCL, which follows no link.
void AppendFile::open()
{
    if (isOpen())
        return;
    check();
    const QByteArray name = nativename::encode(m_path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        Descriptor found{::open(name.constData(), O_PATH | O_CLOEXEC)};
        if (found.fd < 0 && errno != ENOENT)
            throw failure(causeOf(errno));
        if (found.fd < 0) {
            // The mode applies to a new file only; an existing one keeps its own.
            const int fd = ::open(name.constData(), kWriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW,
                                  S_IRUSR | S_IWUSR);
            if (fd >= 0) {
                m_fd = fd;
                return;
            }
            if (errno != EEXIST)
                throw failure(causeOf(errno));
            continue; // something appeared at the name meanwhile: look again
        }
        struct stat st {};
        if (::fstat(found.fd, &st) != 0)
            throw failure(causeOf(errno));
        if (!S_ISREG(st.st_mode))
            throw failure(filetext::text(filetext::Cause::NotRegular));
        if (regularfile::isSystemFile(found.fd))
            throw failure(filetext::text(filetext::Cause::SystemFile));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(found.fd);
        Descriptor opened{::open(self.constData(), kWriteFlags)};
        if (opened.fd < 0)
            throw failure(causeOf(errno));
        struct stat now {};
        if (::fstat(opened.fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
            throw failure(filetext::text(filetext::Cause::NotRegular));
        m_fd = opened.release();
        return;
    }
    // A dangling symbolic link, or a name that keeps changing.
    throw failure(filetext::text(filetext::Cause::NotRegular));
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
