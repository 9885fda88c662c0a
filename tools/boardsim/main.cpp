// colvetra-boardsim: the board simulator on a pseudo-terminal. Prints the device path on the
// first line of its output, then runs until SIGINT or SIGTERM, telling on stderr what the
// program does to the board.

#include "boardsim.h"
#include "record.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using colvetra::BoardSim;
using colvetra::BoardSimOptions;

namespace {

// The handler writes to end 1 and the event loop watches end 0. It is global because a signal
// handler gets no argument through which main() could pass it.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed, so
// neither Qt nor stdio may be used here. The byte's value is never looked at; its arrival alone
// makes the other end readable.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Bytes as a C string literal would show them, so noise and line breaks stay readable.
QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out;
    // Unsigned, so that a byte such as 0xE9 compares as 233 and prints as \xe9; as a negative char
    // it would not give two hex digits. The padding turns 7 into \x07.
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\' || c == '"')
            out += QByteArray("\\") + char(c);
        else if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
            out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0');
    }
    return out;
}

void say(const QString &text)
{
    // The text goes in as an argument, not as the format, so a percent sign among received bytes
    // is printed as it is.
    std::fprintf(stderr, "boardsim: %s\n", qPrintable(text));
}

// Returns the fallback when the option is absent. Text that is not a decimal int, or one too large
// such as 3000000000, ends the program with status 2. Negative numbers pass, which --hang-up-after
// needs for its -1.
int intValue(const QCommandLineParser &parser, const QCommandLineOption &option, int fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "boardsim: --%s wants a number\n", qPrintable(option.names()[0]));
        std::exit(2);
    }
    return value;
}

} // namespace

// Returns 2 for an unusable option value, 1 when the pseudo-terminal or the socket pair cannot be
// made, and otherwise the event loop's result. All options are checked before the simulator is
// created, so a bad one never leaves a device path on the output.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("colvetra-boardsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the Colvetra controller board on a pseudo-terminal. The first line of the "
        "output is the device path to open."));
    parser.addHelpOption();
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Stored record at start (%1 characters).").arg(colvetra::record::kLength),
        QStringLiteral("text"));
    const QCommandLineOption noAnswer(QStringLiteral("no-answer"),
                                      QStringLiteral("Never acknowledge \"[\"."));
    const QCommandLineOption lowerCase(QStringLiteral("lower-case-ack"),
                                       QStringLiteral("Acknowledge with \"rxcfgok\"."));
    const QCommandLineOption ackInBoot(
        QStringLiteral("ack-in-boot"),
        QStringLiteral("Print the acknowledgement among the boot lines and take a record "
                       "without \"[\"."));
    const QCommandLineOption damage(
        QStringLiteral("damage-record"),
        QStringLiteral("Store a received record with the last digit of its TOT changed."));
    const QCommandLineOption ignore(
        QStringLiteral("ignore-record"),
        QStringLiteral("Acknowledge and take a record, but keep the old one."));
    const QCommandLineOption recordLine(QStringLiteral("record-line"),
                                        QStringLiteral("Boot line of the record, 1 = first "
                                                       "(default 2)."),
                                        QStringLiteral("n"));
    const QCommandLineOption chunkSize(QStringLiteral("chunk-size"),
                                       QStringLiteral("Write the output in pieces of n bytes."),
                                       QStringLiteral("n"));
    const QCommandLineOption chunkDelay(QStringLiteral("chunk-delay"),
                                        QStringLiteral("Pause between pieces, in ms."),
                                        QStringLiteral("ms"));
    const QCommandLineOption noiseLines(
        QStringLiteral("noise-lines"),
        QStringLiteral("Lines of random text just before the record."), QStringLiteral("n"));
    const QCommandLineOption noiseBytes(
        QStringLiteral("noise-bytes"),
        QStringLiteral("Random bytes (no line breaks) before the first boot line."),
        QStringLiteral("n"));
    const QCommandLineOption hangUpAfter(
        QStringLiteral("hang-up-after"),
        QStringLiteral("Remove the device after n bytes of boot output, as an unplugged "
                       "adapter."),
        QStringLiteral("n"));
    const QCommandLineOption bootDelay(QStringLiteral("boot-delay"),
                                       QStringLiteral("From the open to the first boot byte, in "
                                                      "ms (default 200)."),
                                       QStringLiteral("ms"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the noise (default 1)."),
                                  QStringLiteral("n"));
    // An option declared above but left out of this list would be rejected by the parser as
    // unknown.
    parser.addOptions({record, noAnswer, lowerCase, ackInBoot, damage, ignore, recordLine,
                       chunkSize, chunkDelay, noiseLines, noiseBytes, hangUpAfter, bootDelay,
                       seed});
    // Handles --help and unknown options by itself, ending the program without returning here.
    parser.process(app);

    BoardSimOptions options;
    if (parser.isSet(record)) {
        // Latin-1 gives one byte per character, so an accented letter becomes a single byte above
        // 0x7e and is refused below. An empty --record is refused too; only leaving the option out
        // selects the default record.
        options.record = parser.value(record).toLatin1();
        if (!BoardSim::isStorable(options.record)) {
            std::fprintf(stderr, "boardsim: --record wants %d printable ASCII characters\n",
                         colvetra::record::kLength);
            return 2;
        }
    }
    options.answers = !parser.isSet(noAnswer);
    options.lowerCaseAck = parser.isSet(lowerCase);
    options.ackInBoot = parser.isSet(ackInBoot);
    options.damagesRecord = parser.isSet(damage);
    // May be given together with --damage-record; BoardSim then lets ignoring win and the old
    // record stays untouched.
    options.ignoresRecord = parser.isSet(ignore);
    // Each number falls back to the value already in options, so the working defaults live in
    // BoardSimOptions; the ones quoted in the help texts have to be kept in step by hand.
    options.recordLine = intValue(parser, recordLine, options.recordLine);
    options.chunkSize = intValue(parser, chunkSize, options.chunkSize);
    // Matters only when the output is cut into pieces. With 0 the pieces still leave 10 ms apart,
    // the simulator's retry interval.
    options.chunkDelayMs = intValue(parser, chunkDelay, options.chunkDelayMs);
    options.noiseLines = intValue(parser, noiseLines, options.noiseLines);
    options.noiseBytes = intValue(parser, noiseBytes, options.noiseBytes);
    // Noise counts as boot output here. With 0 the device goes away before any boot byte is
    // written, and any negative value turns the hang-up off.
    options.hangUpAfter = intValue(parser, hangUpAfter, options.hangUpAfter);
    options.bootDelayMs = intValue(parser, bootDelay, options.bootDelayMs);
    // Parsed as a signed int and then converted, so -1 selects seed 4294967295. The same seed and
    // options repeat the same noise.
    options.seed = quint32(intValue(parser, seed, int(options.seed)));

    BoardSim sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "boardsim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.devicePath()));
    // Standard output is fully buffered when it goes to a pipe; without the flush, a parent
    // process waiting for the path would not see it while the simulator runs.
    std::fflush(stdout);

    // Connecting after start() loses nothing, since opens are noticed by a timer that fires only
    // once the event loop runs. The counters are raised before their signals are emitted, so the
    // first open reads "restart 1".
    QObject::connect(&sim, &BoardSim::portOpened,
                     [&] { say(QStringLiteral("port opened: restart %1").arg(sim.log().opens)); });
    QObject::connect(&sim, &BoardSim::portClosed, [] { say(QStringLiteral("port closed")); });
    QObject::connect(&sim, &BoardSim::bootPrinted, [] { say(QStringLiteral("boot printed")); });
    QObject::connect(&sim, &BoardSim::received, [](const QByteArray &bytes) {
        say(QStringLiteral("received %1 byte(s): \"%2\"")
                .arg(bytes.size())
                .arg(QString::fromLatin1(escaped(bytes))));
    });
    QObject::connect(&sim, &BoardSim::requestReceived, [&] {
        say(QStringLiteral("\"[\" received (%1 so far)").arg(sim.log().requests));
    });
    // "refused" covers both a record with unprintable bytes and one dropped through
    // --ignore-record. The text shown is what arrived, so with --damage-record it differs from
    // what the board now holds.
    QObject::connect(&sim, &BoardSim::recordReceived, [](const QByteArray &rec, bool stored) {
        say(QStringLiteral("record %1: \"%2\"")
                .arg(stored ? QStringLiteral("stored") : QStringLiteral("refused"))
                .arg(QString::fromLatin1(escaped(rec))));
    });
    // The simulator keeps running after a hang-up, without a device, until a signal ends it. The
    // path is still known at this point because hanging up does not clear it.
    QObject::connect(&sim, &BoardSim::hungUp,
                     [&] { say(QStringLiteral("hung up: %1 is gone").arg(sim.devicePath())); });

    // Quit cleanly on SIGINT and SIGTERM through a socket pair, so the handler only writes.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        std::perror("boardsim: socketpair");
        return 1;
    }
    QSocketNotifier quitNotifier(g_signalPipe[0], QSocketNotifier::Read);
    // The quit happens in the event loop, outside the handler, so exec() returns normally and the
    // summary and the destructors still run.
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed only once the socket pair exists, so the handler never writes to descriptor -1.
    // Until then either signal ends the process in the default way.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const int rc = app.exec();
    // The record count includes refused ones, because the log takes every complete record whether
    // or not it was stored.
    say(QStringLiteral("%1 open(s), %2 \"[\", %3 record(s) received")
            .arg(sim.log().opens)
            .arg(sim.log().requests)
            .arg(sim.log().records.size()));
    return rc;
}
