// The console benchmark: the board's output from a pseudo-terminal, through the program's
// serial port code, console store and console widget shown on an X server, in a process of
// its own driven by this one. It prints each figure with its target and whether it is met:
//  - a flood drained, MB/s, beside the store alone and `cat` draining the same kind of
//    pseudo-terminal in the same run;
//  - CPU-seconds a minute at 115200 baud with an arrival every millisecond (what CP210x and
//    CH340 adapters deliver), from an empty console and past 20 000 lines: the median of
//    10 s windows, with the whole run's mean, the windows' spread and the X server's share
//    beside it;
//  - peak resident memory (VmHWM) after 200 MB, with and without line breaks;
//  - how late a 10 ms timer fires during a 10 s flood (median, worst);
//  - all of these again with timestamps shown, a selection made, the find bar open on a
//    term that matches every line and a running log (stamped) of everything received;
//  - how long finding a term takes over the whole scrollback (2 million characters).
// The same is measured for a console that keeps a small text document instead, the other way
// considered, so the choice can be checked. Starts its own Xvfb when it can (so the X
// server's share is known); else uses $DISPLAY.
//   console_bench [--seconds S] [--views rows,features,document] [--cpu-only] [--find-only]

#include "benchsupport.h"
#include "boardtext.h"
#include "consolebuffer.h"
#include "consolesearch.h"
#include "procstat.h"
#include "viewprocess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace colvetra::bench;

namespace {

constexpr double kLineRate = 115200.0 / 10.0; // bytes a second at 115200 baud 8N1
constexpr qint64 kStreamed = 200 * 1000 * 1000;
constexpr double kFloodSeconds = 10.0;
constexpr double kCpuWindow = 10.0; // seconds of each CPU reading at 115200 baud

// Targets.
constexpr double kFloodTarget = 25.0;      // MB/s
constexpr double kCpuTarget = 2.5;         // CPU-seconds a minute
constexpr double kMemoryTarget = 80.0;     // MB of VmHWM
constexpr double kLateMedianTarget = 50.0; // ms
constexpr double kLateWorstTarget = 150.0; // ms
constexpr double kFindTarget = 50.0;       // ms to search the whole scrollback

int g_missed = 0;

void verdict(const char *what, double value, const char *unit, bool atMost, double target,
             bool counts, const QString &beside = QString())
{
    const bool met = atMost ? value <= target : value >= target;
    if (counts && !met)
        ++g_missed;
    std::printf("  %-44s %9.2f %-6s target %s %6.1f  %-6s %s\n", what, value, unit,
                atMost ? "<=" : ">=", target, met ? "met" : "MISSED", qPrintable(beside));
    std::fflush(stdout);
}

XServer g_x;

// The program's side, running in its own process.
class View {
public:
    View(const QByteArray &device, const QByteArray &view, double latenessSeconds = 0)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            std::exit(2);
        QList<QByteArray> arguments{"/proc/self/exe", "view-process", device, view};
        if (latenessSeconds > 0)
            arguments << QByteArray::number(latenessSeconds);
        m_pid = spawn(arguments, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (readLine(20) != "ready") {
            std::fprintf(stderr, "the console process did not start\n");
            std::exit(2);
        }
    }
    ~View()
    {
        send("quit");
        ::close(m_in);
        int status;
        for (int i = 0; i < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        ::close(m_out);
    }
    pid_t pid() const { return m_pid; }
    void send(const QByteArray &line)
    {
        const QByteArray text = line + '\n';
        [[maybe_unused]] const ssize_t done = ::write(m_in, text.constData(), size_t(text.size()));
    }
    // The next line the process prints; empty after timeout seconds.
    QByteArray readLine(double timeout)
    {
        const double end = now() + timeout;
        for (;;) {
            const qsizetype at = m_pending.indexOf('\n');
            if (at >= 0) {
                const QByteArray line = m_pending.left(at);
                m_pending.remove(0, at + 1);
                return line;
            }
            const double left = end - now();
            if (left <= 0)
                return {};
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, int(left * 1000) + 1) <= 0)
                continue;
            char chunk[512];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            m_pending.append(chunk, got);
        }
    }
    // Waits for a line starting with prefix; other lines are kept in `others`.
    QByteArray waitFor(const QByteArray &prefix, double timeout)
    {
        for (qsizetype i = 0; i < m_others.size(); ++i) {
            if (m_others.at(i).startsWith(prefix))
                return m_others.takeAt(i);
        }
        const double end = now() + timeout;
        while (now() < end) {
            const QByteArray line = readLine(end - now());
            if (line.startsWith(prefix))
                return line;
            if (!line.isEmpty())
                m_others << line;
        }
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_pending;
    QList<QByteArray> m_others;
};

struct Cpu {
    long long app = 0;
    long long x = 0;
    double at = 0;
    static Cpu of(pid_t app)
    {
        return Cpu{cpuNanoseconds(app), g_x.pid > 0 ? cpuNanoseconds(g_x.pid) : 0, now()};
    }
};

// CPU-seconds a minute between two readings.
double perMinute(long long from, long long to, double seconds)
{
    return (to - from) / 1e9 / seconds * 60.0;
}

// Writes 115200 baud's worth of bytes as one arrival every millisecond, for `seconds`.
void paced(Pty &pty, Stream &stream, double seconds)
{
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    const qint64 ticks = qint64(seconds * 1000);
    double owed = 0;
    for (qint64 i = 0; i < ticks; ++i) {
        owed += kLineRate / 1000.0;
        const int size = int(owed);
        owed -= size;
        stream.next(size, [&](const char *d, qsizetype n) { return pty.write(d, n); });
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

double storeOnly(const QByteArray &text, qint64 total)
{
    colvetra::ConsoleBuffer buffer;
    Stream stream(text);
    quint32 seed = 1;
    qint64 done = 0;
    const double start = now();
    while (done < total) {
        seed = seed * 1103515245 + 12345;
        const int size = 64 + int((seed >> 16) % 961); // arrivals of 64 to 1024 bytes
        stream.next(size, [&](const char *d, qsizetype n) {
            buffer.append(QByteArray::fromRawData(d, n));
            return true;
        });
        done += size;
    }
    return done / (now() - start) / kMB;
}

// CPU-seconds a minute, measured over consecutive windows of the same run: the median is
// judged, since on a shared machine another tenant's burst inflates a window now and then;
// the mean over the whole run and the spread of the windows are printed beside it.
struct CpuFigure {
    double median = 0, mean = 0, low = 0, high = 0;
    double xMedian = 0;
    QString spread() const
    {
        return QStringLiteral("X server %1; whole run %2, windows %3-%4")
            .arg(xMedian, 0, 'f', 2)
            .arg(mean, 0, 'f', 2)
            .arg(low, 0, 'f', 2)
            .arg(high, 0, 'f', 2);
    }
};

struct ViewFigures {
    double flood = 0, floodCpu = 0, floodX = 0;
    double lateMedian = -1, lateWorst = -1;
    double hwmLines = 0, hwmUnbroken = 0, unbrokenRate = 0;
    CpuFigure cpuFresh, cpuFull;
};

void pacedCpu(const QByteArray &view, const QByteArray &lines, double pacedSeconds, ViewFigures &f);

ViewFigures measureView(const QByteArray &view, const QByteArray &lines, const QByteArray &garbled,
                        double pacedSeconds)
{
    ViewFigures f;
    {
        Pty pty;
        View app(pty.path, view, kFloodSeconds);
        Stream stream(lines);
        const Cpu before = Cpu::of(app.pid());
        const Flood sent = flood(pty, stream, kStreamed, kFloodSeconds + 0.5);
        app.send("expect " + QByteArray::number(sent.bytes));
        const bool got = !app.waitFor("got", 120).isEmpty();
        const Cpu after = Cpu::of(app.pid());
        const double seconds = after.at - before.at;
        f.flood = got ? sent.bytes / seconds / kMB : 0;
        f.floodCpu = (after.app - before.app) / 1e9 / seconds;
        f.floodX = (after.x - before.x) / 1e9 / seconds;
        f.hwmLines = statusKb(app.pid(), "VmHWM") / 1024.0;
        const QList<QByteArray> late = app.waitFor("lateness", 30).split(' ');
        if (late.size() >= 3) {
            f.lateMedian = late.at(1).toDouble();
            f.lateWorst = late.at(2).toDouble();
        }
    }
    {
        Pty pty;
        View app(pty.path, view);
        Stream stream(garbled);
        const double start = now();
        const Flood sent = flood(pty, stream, kStreamed, 0);
        app.send("expect " + QByteArray::number(sent.bytes));
        const bool got = !app.waitFor("got", 120).isEmpty();
        f.unbrokenRate = got ? sent.bytes / (now() - start) / kMB : 0;
        f.hwmUnbroken = statusKb(app.pid(), "VmHWM") / 1024.0;
    }
    pacedCpu(view, lines, pacedSeconds, f);
    return f;
}

// CPU-seconds a minute at 115200 baud, from an empty console and past 20 000 lines.
void pacedCpu(const QByteArray &view, const QByteArray &lines, double pacedSeconds, ViewFigures &f)
{
    for (const bool full : {false, true}) {
        Pty pty;
        View appProcess(pty.path, view);
        Stream stream(lines);
        if (full) {
            // Past 20 000 lines: the scrollback is full and dropping its oldest lines.
            qint64 at = 0;
            for (int count = 0; count < 25000; ++count)
                at = lines.indexOf('\n', at) + 1;
            pty.write(lines.constData(), at);
            appProcess.send("expect " + QByteArray::number(at));
            appProcess.waitFor("got", 60);
            stream.next(at, [](const char *, qsizetype) { return true; });
        }
        usleep(500000);
        const int windows = std::max(1, int(pacedSeconds / kCpuWindow + 0.5));
        std::vector<double> app, x;
        const Cpu start = Cpu::of(appProcess.pid());
        Cpu before = start;
        for (int w = 0; w < windows; ++w) {
            paced(pty, stream, pacedSeconds / windows);
            const Cpu after = Cpu::of(appProcess.pid());
            app.push_back(perMinute(before.app, after.app, after.at - before.at));
            x.push_back(perMinute(before.x, after.x, after.at - before.at));
            before = after;
        }
        CpuFigure &figure = full ? f.cpuFull : f.cpuFresh;
        figure.median = median(app);
        figure.xMedian = median(x);
        figure.mean = perMinute(start.app, before.app, before.at - start.at);
        figure.low = *std::min_element(app.begin(), app.end());
        figure.high = *std::max_element(app.begin(), app.end());
    }
}

// The longest a search over a full scrollback takes (the best of five tries of each term, so
// another tenant's burst does not count): a term in every line, one in some, and one with
// case, each as the find bar searches when its term changes.
double findTime(const QByteArray &text, qsizetype *characters)
{
    colvetra::ConsoleBuffer buffer;
    // Full to its character bound: board lines reach the line bound first.
    buffer.setMaxLines(0);
    for (qsizetype at = 0; at < text.size(); at += 4096)
        buffer.append(text.mid(at, 4096));
    *characters = buffer.length();
    colvetra::ConsoleSearch search(&buffer);
    double worst = 0;
    const struct {
        const char *term;
        Qt::CaseSensitivity cs;
    } terms[] = {{kFeaturesTerm, Qt::CaseInsensitive},
                 {"pronta", Qt::CaseInsensitive},
                 {"PY2", Qt::CaseSensitive},
                 {"nada assim", Qt::CaseInsensitive}};
    for (const auto &term : terms) {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            search.setTerm(QString(), Qt::CaseInsensitive);
            const double start = now();
            search.setTerm(QString::fromLatin1(term.term), term.cs);
            best = std::min(best, (now() - start) * 1000);
        }
        worst = std::max(worst, best);
    }
    return worst;
}

void printCpu(const ViewFigures &f, bool counts)
{
    verdict("115200 baud, 1 ms arrivals: CPU-s/min", f.cpuFresh.median, "s", true, kCpuTarget,
            counts, f.cpuFresh.spread());
    verdict("same, past 20 000 lines: CPU-s/min", f.cpuFull.median, "s", true, kCpuTarget, counts,
            f.cpuFull.spread());
}

void printView(const char *title, const ViewFigures &f, bool counts, double store, double cat)
{
    std::printf("\n%s\n", title);
    verdict("flood drained through the widget", f.flood, "MB/s", false, kFloodTarget, counts,
            QStringLiteral("(store alone %1, cat %2; app %3 CPU, X %4 CPU)")
                .arg(store, 0, 'f', 1)
                .arg(cat, 0, 'f', 1)
                .arg(f.floodCpu, 0, 'f', 2)
                .arg(f.floodX, 0, 'f', 2));
    printCpu(f, counts);
    verdict("peak VmHWM, 200 MB with line breaks", f.hwmLines, "MB", true, kMemoryTarget, counts);
    verdict("peak VmHWM, 200 MB without line breaks", f.hwmUnbroken, "MB", true, kMemoryTarget,
            counts, QStringLiteral("(drained at %1 MB/s)").arg(f.unbrokenRate, 0, 'f', 1));
    verdict("10 ms timer during a 10 s flood: median late", f.lateMedian, "ms", true,
            kLateMedianTarget, counts);
    verdict("10 ms timer during a 10 s flood: worst late", f.lateWorst, "ms", true,
            kLateWorstTarget, counts);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "view-process") == 0)
        return runViewProcess(argc, argv);

    double pacedSeconds = 60;
    QStringList views{"rows", "features", "document"};
    bool cpuOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--find-only") == 0) {
            // Only the time to search the whole scrollback, in a moment.
            qsizetype characters = 0;
            const double find = findTime(boardText(qint64(8 * kMB)), &characters);
            verdict("search of the whole scrollback", find, "ms", true, kFindTarget, true,
                    QStringLiteral("(%1 characters, worst term, best of 5)").arg(characters));
            return g_missed == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--cpu-only") == 0) {
            cpuOnly = true; // only the 115200-baud figures, to compare changes quickly
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (std::strcmp(argv[i], "--seconds") == 0)
            pacedSeconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--views") == 0)
            views = QString::fromLocal8Bit(argv[i + 1]).split(',');
        ++i;
    }
    signal(SIGPIPE, SIG_IGN);
    // The garbled run draws characters of many scripts, and Qt warns for each font that
    // lacks one: the warnings would bury the figures.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "default.warning=false;qt.qpa.fonts=false;qt.text.*=false");

    g_x = startXServer();
    if (g_x.pid <= 0 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "console_bench needs Xvfb or an X display (DISPLAY)\n");
        return 2;
    }
    const QByteArray lines = boardText(qint64(8 * kMB));
    const QByteArray garbled = garbledText(qint64(8 * kMB));

    std::printf("Console benchmark: board-like lines of 20-120 characters (CR LF and LF) from a\n"
                "pseudo-terminal, through the serial port code, the console store and the widget\n"
                "(600x490) shown on %s, in a process of its own.\n"
                "Scrollback: %d lines, %lld characters. Rows of %d characters. MB = 10^6 bytes.\n",
                g_x.pid > 0 ? qPrintable("Xvfb " + QString::fromLatin1(g_x.display))
                            : qPrintable("the display " + qEnvironmentVariable("DISPLAY")),
                colvetra::ConsoleBuffer::kDefaultMaxLines,
                static_cast<long long>(colvetra::ConsoleBuffer::kDefaultMaxCharacters),
                colvetra::ConsoleBuffer::kColumns);
    std::fflush(stdout);

    const double store = cpuOnly ? 0 : storeOnly(lines, kStreamed);
    const double cat = cpuOnly ? 0 : catDrain(lines, kStreamed, 0);
    if (!cpuOnly)
        std::printf(
            "\nStore alone (one synchronous loop): %.1f MB/s; cat draining a pseudo-terminal: "
            "%.1f MB/s\n",
            store, cat);
    std::fflush(stdout);

    {
        // What reading and storing cost without any view, for reference.
        ViewFigures alone;
        pacedCpu("none", lines, pacedSeconds, alone);
        std::printf("Reading and storing alone at 115200 baud, 1 ms arrivals (an empty window, "
                    "no console), median of %gs windows:\n  %.2f CPU-s/min (%s)\n  past 20 000 "
                    "lines %.2f (%s)\n",
                    kCpuWindow, alone.cpuFresh.median, qPrintable(alone.cpuFresh.spread()),
                    alone.cpuFull.median, qPrintable(alone.cpuFull.spread()));
        std::fflush(stdout);
    }
    for (const QString &view : views) {
        const bool real = view != QLatin1String("document");
        const char *title =
            view == QLatin1String("rows") ? "The console (fixed-pitch rows painted from the store):"
            : view == QLatin1String("features")
                ? "The console with timestamps shown, a selection of the newest "
                  "lines, the find bar open on a term in every line and a running log:"
                : "For comparison, a text view keeping a small document (not used):";
        if (cpuOnly) {
            ViewFigures f;
            pacedCpu(view.toLatin1(), lines, pacedSeconds, f);
            std::printf("\n%s view:\n", qPrintable(view));
            printCpu(f, real);
            continue;
        }
        const ViewFigures f = measureView(view.toLatin1(), lines, garbled, pacedSeconds);
        printView(title, f, real, store, cat);
    }
    if (!cpuOnly) {
        qsizetype characters = 0;
        const double find = findTime(lines, &characters);
        std::printf("\nFind:\n");
        verdict("search of the whole scrollback", find, "ms", true, kFindTarget, true,
                QStringLiteral("(%1 characters, worst term, best of 5)").arg(characters));
    }
    stopXServer(g_x);
    std::printf("\n%s\n", g_missed == 0 ? "Every target met." : "Some targets MISSED.");
    return g_missed == 0 ? 0 : 1;
}
