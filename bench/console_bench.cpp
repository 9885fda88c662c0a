// Streams board-like output through the console store in arrival-sized pieces, as the
// 115200-baud debug connection delivers it, and prints bytes per second and memory. Beside
// it, a console that replaces its whole text at every arrival (old text + new bytes), the
// way a text area's text property would be used, measured in the same run.

#include "console.h"
#include "consolebuffer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

using colvetra::ConsoleBuffer;

namespace {

constexpr double kMB = 1e6;                   // decimal megabytes throughout
constexpr double kLineRate = 115200.0 / 10.0; // bytes a second on a 115200-baud 8N1 line
constexpr quint32 kSeed = 115200;

// A field of /proc/self/status, in kB.
long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Lines of 20 to 120 characters, some ending in CR LF and some in LF, as the board prints
// them; made once and read round and round, so the stream costs no memory of its own.
QByteArray boardText(qsizetype size)
{
    static const char words[][12] = {"RX",    "TX",     "COR",  "PTT", "beacon", "CW",
                                     "tone",  "link",   "DTMF", "TOT", "cooler", "ok",
                                     "12.6V", "id=PY2", "rssi", "-87", "carga",  "pronta"};
    QRandomGenerator rng(kSeed);
    QByteArray text;
    text.reserve(size + 200);
    while (text.size() < size) {
        const int length = rng.bounded(20, 121);
        QByteArray line = QByteArray::number(rng.bounded(100000)) + ' ';
        while (line.size() < length) {
            line += words[rng.bounded(int(std::size(words)))];
            line += ' ';
        }
        line.truncate(length);
        text += line;
        text += rng.bounded(2) ? "\r\n" : "\n";
    }
    return text;
}

// Cuts the stream into arrivals of 64 to 1024 bytes, the same cuts in every run.
class Arrivals {
public:
    explicit Arrivals(const QByteArray &text) : m_text(text), m_rng(kSeed) {}
    QByteArray next()
    {
        const qsizetype size = m_rng.bounded(64, 1025);
        if (m_at + size > m_text.size())
            m_at = 0;
        const QByteArray piece = QByteArray::fromRawData(m_text.constData() + m_at, size);
        m_at += size;
        return piece;
    }

private:
    const QByteArray &m_text;
    QRandomGenerator m_rng;
    qsizetype m_at = 0;
};

// Bytes the allocator has handed out and not taken back.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

struct Result {
    qint64 bytes = 0;
    double seconds = 0;
    double heapGrowth = 0; // most heap in use during the run, over what was in use before
    long hwmKb = 0;        // the process's peak resident size so far (all runs before too)
    bool capped = false;
    double rate() const { return seconds > 0 ? bytes / seconds : 0; }
};

// Feeds about `total` bytes to `take`, sampling the heap every megabyte; stops early after
// `cap` seconds. The heap is sampled after each megabyte, at a random point of the
// scrollback's life, so its peak is close to the true one.
template <typename Take> Result stream(const QByteArray &text, qint64 total, double cap, Take take)
{
    Arrivals arrivals(text);
    Result result;
    const double heapStart = heapInUse();
    double heapPeak = heapStart;
    qint64 nextSample = 0;
    QElapsedTimer clock;
    clock.start();
    while (result.bytes < total) {
        const QByteArray piece = arrivals.next();
        take(piece);
        result.bytes += piece.size();
        if (result.bytes >= nextSample) {
            heapPeak = std::max(heapPeak, heapInUse());
            nextSample += qint64(kMB);
            if (clock.nsecsElapsed() / 1e9 > cap) {
                result.capped = true;
                break;
            }
        }
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    heapPeak = std::max(heapPeak, heapInUse());
    result.heapGrowth = heapPeak - heapStart;
    result.hwmKb = statusKb("VmHWM");
    return result;
}

void print(const char *what, const Result &r)
{
    std::printf("%-36s %5.1f MB %8.3f s %9.2f MB/s %7.0fx %9.1f MB %9.1f MB%s\n", what,
                r.bytes / kMB, r.seconds, r.rate() / kMB, r.rate() / kLineRate, r.heapGrowth / kMB,
                r.hwmKb / 1024.0, r.capped ? "  (stopped at the time cap)" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QByteArray text = boardText(qint64(4 * kMB));
    std::printf("Console benchmark: board-like lines of 20-120 characters (CR LF and LF) in\n"
                "arrivals of 64-1024 bytes. Line rate at 115200 baud 8N1: %.1f kB/s, so the\n"
                "target of 100x is %.2f MB/s. Scrollback bound: %d lines.\n"
                "\"heap\": most heap in use during the run over what was in use before it;\n"
                "\"VmHWM\": the process's peak resident size so far.\n\n",
                kLineRate / 1000.0, 100 * kLineRate / kMB, ConsoleBuffer().maxLines());
    std::printf("%-36s %8s %10s %14s %8s %12s %12s\n", "run", "size", "time", "speed", "x line",
                "heap", "VmHWM");

    // The console store, at its default scrollback bound.
    Result store1, store5, store50;
    {
        ConsoleBuffer console;
        store1 =
            stream(text, qint64(1 * kMB), 600, [&](const QByteArray &p) { console.append(p); });
        print("ConsoleBuffer, 1 MB", store1);
    }
    {
        ConsoleBuffer console;
        store5 =
            stream(text, qint64(5 * kMB), 600, [&](const QByteArray &p) { console.append(p); });
        print("ConsoleBuffer, 5 MB", store5);
    }
    {
        ConsoleBuffer console;
        store50 =
            stream(text, qint64(50 * kMB), 600, [&](const QByteArray &p) { console.append(p); });
        print("ConsoleBuffer, 50 MB", store50);
    }

    // The store feeding the program's console widget, shown, as the debug connection does.
    Result viewStore, viewUnbroken;
    {
        ConsoleBuffer console;
        colvetra::Console view;
        view.setBuffer(&console);
        view.resize(600, 490);
        view.show();
        viewStore =
            stream(text, qint64(5 * kMB), 60, [&](const QByteArray &p) { console.append(p); });
        print("ConsoleBuffer + Console widget, 5 MB", viewStore);
    }
    {
        // Output that never breaks a line, as from a board at the wrong baud rate.
        const QByteArray unbroken(qint64(kMB), 'x');
        ConsoleBuffer console;
        colvetra::Console view;
        view.setBuffer(&console);
        view.resize(600, 490);
        view.show();
        viewUnbroken =
            stream(unbroken, qint64(1 * kMB), 60, [&](const QByteArray &p) { console.append(p); });
        print("same, 1 MB without line breaks", viewUnbroken);
    }

    // The whole-text console: every arrival copies all that came before.
    Result naive1, naive5;
    {
        QString whole;
        naive1 = stream(text, qint64(1 * kMB), 60,
                        [&](const QByteArray &p) { whole = whole + QString::fromUtf8(p); });
        print("whole-text replacement, 1 MB", naive1);
    }
    {
        QString whole;
        naive5 = stream(text, qint64(5 * kMB), 30,
                        [&](const QByteArray &p) { whole = whole + QString::fromUtf8(p); });
        print("whole-text replacement, 5 MB", naive5);
    }

    // The same in a text view: the whole text set again at every arrival.
    Result viewNaive;
    {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(600, 490);
        QString whole;
        viewNaive = stream(text, qint64(0.5 * kMB), 20, [&](const QByteArray &p) {
            whole = whole + QString::fromUtf8(p);
            view.setPlainText(whole);
        });
        print("whole-text in QPlainTextEdit, 0.5 MB", viewNaive);
    }

    std::printf("\nConsoleBuffer / whole-text speed: %.0fx at 1 MB, %.0fx at 5 MB%s\n",
                store1.rate() / naive1.rate(), store5.rate() / naive5.rate(),
                naive5.capped ? " (whole-text stopped early, so at least this)" : "");
    std::printf("In a text view: %.0fx (appending 5 MB against setting the whole text, 0.5 MB%s)\n",
                viewStore.rate() / viewNaive.rate(), viewNaive.capped ? ", stopped early" : "");
    const bool fastEnough = store50.rate() >= 100 * kLineRate;
    // The scrollback fills within the first megabytes; after that nothing more is held.
    const bool flat = store50.heapGrowth <= store5.heapGrowth * 1.25 + kMB;
    std::printf("Target >= 100x line rate over 50 MB: %s (%.0fx)\n", fastEnough ? "met" : "MISSED",
                store50.rate() / kLineRate);
    std::printf("Heap flat from 5 MB to 50 MB: %s (%.1f MB, then %.1f MB)\n", flat ? "yes" : "NO",
                store5.heapGrowth / kMB, store50.heapGrowth / kMB);
    return fastEnough && flat ? 0 : 1;
}
