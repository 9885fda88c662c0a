// The program as a user runs it, on a private Xvfb:
//  - start-up: from launch to the first window mapped (seen as the X server's MapNotify), the
//    median of several launches, against `colvetra --version` (the floor: a process that loads
//    the same libraries and shows nothing) and against the serial terminals CuteCom and
//    GTKTerm when they are installed, and against a window holding one label on the same Qt
//    (--empty-window: how fast any window on this Qt can appear), launches alternated;
//  - drain: the window's console open on a pseudo-terminal that is flooded with 80-byte lines,
//    against `cat` draining the same kind of pseudo-terminal, runs alternated, with the plain
//    console and with timestamps shown and a running log; the window is driven with xdotool,
//    as a user would (F12, the port box, "Conectar", the console's menu).
// Each figure is printed with the load average beside it: on a shared machine the ratios of
// the same run are what count.
//   program_bench --program PATH [--empty-window PATH] [--runs N] [--rounds N] [--seconds S]
//                 [--startup-only] [--drain-only]

#include "benchsupport.h"
#include "procstat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace colvetra::bench;

namespace {

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

// 80-byte lines as the board prints them at full speed: a count and text, CR LF.
QByteArray eightyByteLines(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 80);
    for (int n = 0; text.size() < size; ++n) {
        QByteArray line = "RPT " + QByteArray::number(n).rightJustified(8, '0') +
                          " COS=0 PTT=1 TOT=180 BEACON=600 TENSAO=13.8V TEMP=41C FAN=ON ";
        line = line.leftJustified(78, 'x', true) + "\r\n";
        text += line;
    }
    return text;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Watches the X server for top-level windows being mapped.
class MapWatcher {
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool ok() const { return m_ok; }
    void discard()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }
    // The first top-level window mapped (not a menu or tooltip) before timeout seconds, and
    // when; 0 when none, or when the process ended first.
    xcb_window_t next(pid_t pid, double timeout, double *at)
    {
        const double end = now() + timeout;
        const int fd = xcb_get_file_descriptor(m_connection);
        while (now() < end) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const double seen = now();
                xcb_window_t window = 0;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (!map->override_redirect)
                        window = map->window;
                }
                std::free(event);
                if (window) {
                    *at = seen;
                    return window;
                }
            }
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
                return 0;
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
        return 0;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

int g_devnull = -1;

struct Launch {
    pid_t pid = -1;
    xcb_window_t window = 0;
    double seconds = -1;
};

// Starts the program and waits for its first window.
Launch launch(MapWatcher &watcher, const QList<QByteArray> &arguments)
{
    watcher.discard();
    Launch result;
    const double start = now();
    result.pid = spawn(arguments, g_devnull, g_devnull, g_devnull);
    double at = 0;
    result.window = watcher.next(result.pid, 20, &at);
    if (result.window)
        result.seconds = at - start;
    return result;
}

double versionTime(const QByteArray &program)
{
    const double start = now();
    const pid_t pid = spawn({program, "--version"}, g_devnull, g_devnull, g_devnull);
    waitpid(pid, nullptr, 0);
    return now() - start;
}

struct Candidate {
    QByteArray name;
    QByteArray path;
    std::vector<double> times;
};

void startup(MapWatcher &watcher, const QByteArray &program, const QByteArray &emptyWindow,
             int runs)
{
    std::printf("\nStart-up: launch to first window mapped, median of %d (ms), launches "
                "alternated; load %s\n",
                runs, loadAverage().constData());
    std::vector<Candidate> candidates{{"colvetra", program, {}}};
    if (!emptyWindow.isEmpty())
        candidates.push_back({"one label on Qt (floor)", emptyWindow, {}});
    for (const char *peer : {"cutecom", "gtkterm"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(peer));
        if (path.isEmpty())
            std::printf("  %s is not installed: left out\n", peer);
        else
            candidates.push_back({peer, QFile::encodeName(path), {}});
    }
    std::vector<double> floor;
    for (int run = 0; run < runs; ++run) {
        floor.push_back(versionTime(program));
        for (Candidate &candidate : candidates) {
            const Launch started = launch(watcher, {candidate.path});
            if (started.seconds >= 0)
                candidate.times.push_back(started.seconds);
            stop(started.pid);
            usleep(100000);
        }
    }
    const auto show = [](const char *name, const std::vector<double> &times) {
        if (times.empty()) {
            std::printf("  %-28s no window mapped\n", name);
            return;
        }
        std::printf("  %-28s %7.1f ms  (%.1f-%.1f)\n", name, median(times) * 1000,
                    *std::min_element(times.begin(), times.end()) * 1000,
                    *std::max_element(times.begin(), times.end()) * 1000);
    };
    show("colvetra --version (floor)", floor);
    double best = 0;
    for (const Candidate &candidate : candidates) {
        show(candidate.name.constData(), candidate.times);
        if (candidate.name != "colvetra" && candidate.path != emptyWindow &&
            !candidate.times.empty()) {
            const double peer = median(candidate.times);
            best = best > 0 ? std::min(best, peer) : peer;
        }
    }
    const std::vector<double> &own = candidates.front().times;
    if (best > 0 && !own.empty())
        std::printf("  colvetra / best peer: %.2f (target <= 0.50)\n", median(own) / best);
    if (best > 0 && !emptyWindow.isEmpty() && !candidates.at(1).times.empty())
        std::printf("  one label on Qt / best peer: %.2f\n", median(candidates.at(1).times) / best);
    std::printf("  load after: %s\n", loadAverage().constData());
    std::fflush(stdout);
}

// ---- Drain ------------------------------------------------------------------------------------

bool xdotool(const QList<QByteArray> &arguments)
{
    QList<QByteArray> command{"xdotool"};
    command << arguments;
    const pid_t pid = spawn(command, g_devnull, g_devnull, g_devnull);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void pause(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

bool holds(pid_t pid, const QByteArray &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        if (QFile::symLinkTarget(fds.filePath(entry)) == QString::fromLocal8Bit(path))
            return true;
    }
    return false;
}

// Waits until the other side has read all that was written.
bool drained(const Pty &pty, double timeout)
{
    const double end = now() + timeout;
    while (pty.waiting() > 0) {
        if (now() > end)
            return false;
        usleep(200);
    }
    return true;
}

// Where the window's controls are, from its top-left corner: the port box and "Conectar"
// below the menu bar, the console to the right.
const QByteArray kPortBox[] = {"30", "68"};
const QByteArray kConnect[] = {"645", "68"};
const QByteArray kConsole[] = {"600", "300"};

// Opens the console on the pseudo-terminal (listed last in the port box), as a user would.
bool openConsole(xcb_window_t window, pid_t pid, Pty &pty)
{
    const QByteArray id = QByteArray::number(window);
    xdotool({"windowfocus", "--sync", id});
    pause(200);
    xdotool({"key", "F12"}); // shows the console
    pause(400);
    xdotool({"mousemove", "--window", id, kPortBox[0], kPortBox[1], "click", "1"});
    pause(400);
    xdotool({"key", "End", "Return"});
    pause(300);
    xdotool({"mousemove", "--window", id, kConnect[0], kConnect[1], "click", "1"});
    const double end = now() + 5;
    while (!holds(pid, pty.path)) {
        if (now() > end)
            return false;
        pause(50);
    }
    pause(300);
    pty.write("ola\r\n", 5);
    return drained(pty, 5);
}

// "Mostrar Horário", then "Registrar em Arquivo..." into path, from the console's menu.
bool stampAndLog(xcb_window_t window, Pty &pty, const QString &path)
{
    const QByteArray id = QByteArray::number(window);
    // Copiar (disabled), Salvar Console..., Localizar..., Mostrar Horário.
    xdotool({"mousemove", "--window", id, kConsole[0], kConsole[1], "click", "3"});
    pause(500);
    xdotool({"key", "Down", "Down", "Down", "Return"});
    pause(300);
    // ... then Registrar em Arquivo... (Parar Registro is disabled).
    xdotool({"mousemove", "--window", id, kConsole[0], kConsole[1], "click", "3"});
    pause(500);
    xdotool({"key", "Down", "Down", "Down", "Down", "Return"});
    pause(1000);
    xdotool({"type", "--delay", "5", QFile::encodeName(path)});
    pause(200);
    xdotool({"key", "Return"});
    pause(500);
    pty.write("ola\r\n", 5);
    if (!drained(pty, 5))
        return false;
    pause(1500); // the log holds its lines for a second
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = log.readLine();
    // "14:25:01.123 ola": a stamped line.
    return first.size() > 13 && first.at(2) == ':' && first.at(8) == '.' && first.contains("ola");
}

struct DrainFigures {
    std::vector<double> app, cat;
    double appCpu = 0, catCpu = 0; // processor seconds
    qint64 appBytes = 0, catBytes = 0;
};

void drain(MapWatcher &watcher, const QByteArray &program, int rounds, double seconds)
{
    std::printf("\nDrain: 80-byte lines flooded into a pseudo-terminal for %g s a run, MB/s "
                "from the first byte written to the last one read; %d runs of each, "
                "alternated with `cat`\n",
                seconds, rounds);
    const QByteArray text = eightyByteLines(8 * 1000 * 1000);
    QTemporaryDir home;
    for (const bool features : {false, true}) {
        const char *title = features ? "timestamps shown and a running log" : "plain console";
        std::printf("  %s (load %s):\n", title, loadAverage().constData());
        std::fflush(stdout);
        Pty pty;
        qputenv("COLVETRA_EXTRA_PORTS", pty.path);
        const Launch app = launch(watcher, {program});
        qunsetenv("COLVETRA_EXTRA_PORTS");
        if (!app.window || !openConsole(app.window, app.pid, pty)) {
            std::printf("    the console could not be opened on %s through the window\n",
                        pty.path.constData());
            stop(app.pid);
            continue;
        }
        const QString logPath = home.filePath(QStringLiteral("console.log"));
        if (features && !stampAndLog(app.window, pty, logPath)) {
            std::printf("    timestamps and the log could not be switched on through the "
                        "window\n");
            stop(app.pid);
            continue;
        }
        DrainFigures figures;
        Stream stream(text);
        double cpu = 0, elapsed = 0;
        for (int round = 0; round < rounds; ++round) {
            const CatRun cat = catRun(text, 0, seconds);
            figures.cat.push_back(cat.rate());
            figures.catCpu += cat.cpuSeconds;
            figures.catBytes += cat.bytes;
            pause(300);
            const long long before = cpuNanoseconds(app.pid);
            const double start = now();
            const Flood sent = flood(pty, stream, 0, seconds);
            if (!drained(pty, 60)) {
                std::printf("    the program stopped reading\n");
                break;
            }
            const double took = now() - start;
            cpu += (cpuNanoseconds(app.pid) - before) / 1e9;
            figures.appBytes += sent.bytes;
            elapsed += took;
            figures.app.push_back(sent.bytes / took / kMB);
            pause(300);
        }
        stop(app.pid);
        QFile::remove(logPath);
        if (figures.app.empty())
            continue;
        const double appRate = median(figures.app), catRate = median(figures.cat);
        for (size_t i = 0; i < figures.app.size(); ++i)
            std::printf("    run %zu: colvetra %6.1f MB/s, cat %6.1f MB/s (%.2f)\n", i + 1,
                        figures.app.at(i), figures.cat.at(i),
                        figures.app.at(i) / figures.cat.at(i));
        std::printf("    median: colvetra %.1f MB/s (%.2f CPU), cat %.1f MB/s: ratio %.2f "
                    "(target >= 0.80); load %s\n",
                    appRate, elapsed > 0 ? cpu / elapsed : 0, catRate, appRate / catRate,
                    loadAverage().constData());
        // Less at the mercy of other tenants than the rates: what each megabyte cost.
        std::printf("    processor time a MB: colvetra %.1f ms, cat %.1f ms\n",
                    cpu * 1000 / (figures.appBytes / kMB),
                    figures.catCpu * 1000 / std::max(1.0, figures.catBytes / kMB));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QByteArray program, emptyWindow;
    int runs = 10, rounds = 3;
    double seconds = 3;
    bool doStartup = true, doDrain = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option = argv[i];
        if (option == "--startup-only") {
            doDrain = false;
            continue;
        }
        if (option == "--drain-only") {
            doStartup = false;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const QByteArray value = argv[++i];
        if (option == "--program")
            program = value;
        else if (option == "--empty-window")
            emptyWindow = value;
        else if (option == "--runs")
            runs = std::max(1, value.toInt());
        else if (option == "--rounds")
            rounds = std::max(1, value.toInt());
        else if (option == "--seconds")
            seconds = std::max(0.5, value.toDouble());
    }
    if (program.isEmpty()) {
        std::fprintf(stderr, "usage: program_bench --program PATH [--empty-window PATH] "
                             "[--runs N] [--rounds N] [--seconds S] [--startup-only] "
                             "[--drain-only]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    g_devnull = ::open("/dev/null", O_RDWR);
    // The programs keep their settings in a home of their own, the same for every launch.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

    const XServer server = startXServer();
    if (server.pid <= 0) {
        std::fprintf(stderr, "program_bench needs Xvfb\n");
        return 2;
    }
    std::printf("The program on Xvfb %s, as a user starts it (%s)\n", server.display.constData(),
                program.constData());
    MapWatcher watcher;
    if (!watcher.ok()) {
        std::fprintf(stderr, "cannot watch the X server\n");
        stopXServer(server);
        return 2;
    }
    if (doStartup)
        startup(watcher, program, emptyWindow, runs);
    if (doDrain)
        drain(watcher, program, rounds, seconds);
    stopXServer(server);
    return 0;
}
