#pragma once

// What the benchmarks share: a clock, a pseudo-terminal to flood, child processes and a
// private X server.

#include <QByteArray>
#include <QList>

#include <sys/types.h>
#include <vector>

namespace colvetra::bench {

constexpr double kMB = 1e6; // decimal megabytes throughout

// Seconds on the monotonic clock.
double now();
double median(std::vector<double> values);

// A pseudo-terminal in raw mode; the slave stays open here so the settings hold between the
// processes that open it.
struct Pty {
    int master = -1;
    int slave = -1;
    QByteArray path;

    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;
    // Writes all of data, waiting for room; false when nothing could be written for 10 s.
    bool write(const char *data, qsizetype size);
    // Bytes written and not yet read on the other side.
    int waiting() const;
};

// Reads the text round and round in pieces.
class Stream {
public:
    explicit Stream(QByteArray text) : m_text(std::move(text)) {}
    template <typename Write> bool next(qsizetype size, Write write)
    {
        if (m_at + size > m_text.size())
            m_at = 0;
        const bool ok = write(m_text.constData() + m_at, size);
        m_at += size;
        return ok;
    }

private:
    QByteArray m_text;
    qsizetype m_at = 0;
};

struct Flood {
    qint64 bytes = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? bytes / seconds / kMB : 0; }
};

// Writes at full speed until both at least `bytes` and `seconds` are done.
Flood flood(Pty &pty, Stream &stream, qint64 bytes, double seconds);

// `cat` draining a pseudo-terminal flooded with the text (at least `bytes` and `seconds`):
// what was written, from the first byte written to the last one read, and cat's processor
// time.
struct CatRun {
    qint64 bytes = 0;
    double seconds = 0, cpuSeconds = 0;
    double rate() const { return seconds > 0 ? bytes / seconds / kMB : 0; }
};
CatRun catRun(const QByteArray &text, qint64 bytes, double seconds);
// The same in MB/s.
double catDrain(const QByteArray &text, qint64 bytes, double seconds);

// Runs the program with its standard input, output and errors on the descriptors given
// (-1: as this process has them).
pid_t spawn(const QList<QByteArray> &arguments, int stdinFd, int stdoutFd, int stderrFd = -1);

// An Xvfb of this process's own, its display put in DISPLAY; pid -1 when none could start.
struct XServer {
    pid_t pid = -1;
    QByteArray display;
};
XServer startXServer();
void stopXServer(const XServer &server);

} // namespace colvetra::bench
