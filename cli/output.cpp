#include "output.h"

#include <cstdio>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>
#endif

namespace colvetra::cli {

namespace {

void put(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

QByteArray asLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

} // namespace

void writeOut(const QByteArray &bytes)
{
    put(stdout, bytes);
}

bool writeOutUnlessInterrupted(const QByteArray &bytes, int interruptFd)
{
#ifdef Q_OS_UNIX
    if (interruptFd < 0) {
        writeOut(bytes);
        return true;
    }
    std::fflush(stdout); // empty already: each write flushes; the order must hold
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        pollfd fds[] = {{STDOUT_FILENO, POLLOUT, 0}, {interruptFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents != 0)
            return false;
        if (fds[0].revents == 0)
            continue;
        // Once poll says a pipe has room, up to PIPE_BUF bytes go in without blocking.
        const ssize_t written = ::write(STDOUT_FILENO, data, std::min<qsizetype>(left, PIPE_BUF));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
#else
    Q_UNUSED(interruptFd);
    writeOut(bytes);
    return true;
#endif
}

void printOut(const QString &text)
{
    put(stdout, asLine(text));
}

void printOut(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += asLine(line);
    put(stdout, bytes);
}

void printError(const QString &text)
{
    put(stderr, asLine(text));
}

} // namespace colvetra::cli
