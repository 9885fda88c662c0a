/*
 * Provides the timing, the raw pseudo-terminal and the helper processes behind the measurements.
 * Once a reader has opened the path of a Pty, flood() pushes Stream pieces through Pty::write()
 * until its byte and time goals are both met. catRun() does all of this with cat as the reader,
 * then waits for the slave's queue to empty. startXServer() sets DISPLAY, so it must run before
 * the processes meant to draw there are spawned.
 */
#include "benchsupport.h"

#include "procstat.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace colvetra::bench {

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double median(std::vector<double> values)
{
    // The vector is a copy, so the caller's order stays. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and
    // an empty one gives 0.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Pty::Pty()
{
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        std::perror("pseudo-terminal"), std::exit(2);
    path = ptsname(master);
    slave = ::open(path.constData(), O_RDWR | O_NOCTTY);
    termios tio;
    tcgetattr(slave, &tio);
    // Without raw mode the line discipline would turn CR into LF, echo the input and hold it until
    // a line ends.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // Non-blocking, so a full queue shows as EAGAIN in write(), which can then wait with a time
    // limit.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    ::close(slave);
    ::close(master);
}

bool Pty::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t done = ::write(master, data, size_t(size));
        if (done > 0) {
            data += done;
            size -= done;
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // An interrupted poll returns -1 and the loop tries again; only 0, ten seconds without
        // room, gives up.
        pollfd p{master, POLLOUT, 0};
        if (::poll(&p, 1, 10000) == 0)
            return false;
    }
    return true;
}

int Pty::waiting() const
{
    int count = 0;
    ioctl(slave, TIOCINQ, &count);
    return count;
}

Flood flood(Pty &pty, Stream &stream, qint64 bytes, double seconds)
{
    Flood result;
    const double start = now();
    // With 200000000 bytes and 0 seconds this stops after 48829 pieces, at 200003584 bytes.
    while (result.bytes < bytes || now() - start < seconds) {
        if (!stream.next(4096, [&](const char *d, qsizetype n) { return pty.write(d, n); })) {
            std::fprintf(stderr, "the pseudo-terminal stopped taking bytes\n");
            break;
        }
        result.bytes += 4096;
    }
    result.seconds = now() - start;
    return result;
}

pid_t spawn(const QList<QByteArray> &arguments, int stdinFd, int stdoutFd, int stderrFd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0)
            dup2(stdinFd, STDIN_FILENO);
        if (stdoutFd >= 0)
            dup2(stdoutFd, STDOUT_FILENO);
        if (stderrFd >= 0)
            dup2(stderrFd, STDERR_FILENO);
        std::vector<char *> argv;
        for (const QByteArray &a : arguments)
            argv.push_back(const_cast<char *>(a.constData()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Skips the exit handlers and buffered output that the fork copied from the parent.
        _exit(127);
    }
    return pid;
}

double catDrain(const QByteArray &text, qint64 bytes, double seconds)
{
    return catRun(text, bytes, seconds).rate();
}

CatRun catRun(const QByteArray &text, qint64 bytes, double seconds)
{
    Pty pty;
    const int devnull = ::open("/dev/null", O_WRONLY);
    const pid_t cat = spawn({"cat", pty.path}, -1, devnull);
    ::close(devnull);
    // Time for cat to start and open the terminal before the clock runs.
    usleep(200000);
    Stream stream(text);
    const double start = now();
    const Flood result = flood(pty, stream, bytes, seconds);
    while (pty.waiting() > 0)
        usleep(200);
    CatRun run;
    run.bytes = result.bytes;
    run.seconds = now() - start;
    // Must come before waitpid() reaps cat, after which the pid no longer names it.
    run.cpuSeconds = cpuNanoseconds(cat) / 1e9;
    kill(cat, SIGTERM);
    waitpid(cat, nullptr, 0);
    return run;
}

XServer startXServer()
{
    XServer server;
    int fds[2];
    if (pipe(fds) != 0)
        return server;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        const QByteArray fd = QByteArray::number(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    ::close(fds[1]);
    QByteArray number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    // Xvfb writes its display number and a line break once it is ready. If it exits early, the
    // read meets end of file, because the parent has closed its own write end.
    while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.isEmpty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return server;
    }
    server.pid = pid;
    server.display = ':' + number;
    setenv("DISPLAY", server.display.constData(), 1);
    return server;
}

void stopXServer(const XServer &server)
{
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
}

} // namespace colvetra::bench
