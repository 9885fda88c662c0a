#include "outputstream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace colvetra::cli::outputstream {

void write(Stream stream, const QByteArray &bytes)
{
    std::FILE *file = stream == Stream::Out ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file);
    std::fflush(file);
}

bool writeUnlessInterrupted(const QByteArray &bytes, int interruptFd)
{
    if (interruptFd < 0) {
        write(Stream::Out, bytes);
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
}

} // namespace colvetra::cli::outputstream
