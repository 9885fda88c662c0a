#include "outputstream.h"

#include "interruptwatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace colvetra::cli::outputstream {

namespace {

int g_outputError = 0;
bool g_readerGone = false;

// Standard output takes nothing more once it failed: the rest of a file must not follow a
// gap, and a pipe nobody reads would fail again and again.
bool outputClosed()
{
    return g_outputError != 0 || g_readerGone;
}

// What a failed write to standard output means: false, the write is over.
bool failedWith(int code)
{
    if (code == EPIPE)
        g_readerGone = true;
    else if (g_outputError == 0)
        g_outputError = code;
    return false;
}

bool writeAll(int fd, const char *data, qsizetype left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fd == STDOUT_FILENO ? failedWith(errno) : false;
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

void write(Stream stream, const QByteArray &bytes)
{
    if (stream == Stream::Out && outputClosed())
        return;
    writeAll(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO, bytes.constData(),
             bytes.size());
}

long outputError()
{
    return g_outputError;
}

bool writeUnlessInterrupted(const QByteArray &bytes, const InterruptWatcher &interrupts)
{
    if (!interrupts.isWatching()) {
        write(Stream::Out, bytes);
        return !outputClosed();
    }
    if (outputClosed())
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        pollfd fds[] = {{STDOUT_FILENO, POLLOUT, 0}, {interrupts.descriptor(), POLLIN, 0}};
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
            return failedWith(errno);
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace colvetra::cli::outputstream
