#include "boardcommands.h"

#include "appendfile.h"
#include "appfolders.h"
#include "appsettings.h"
#include "boardlink.h"
#include "boardlist.h"
#include "configfile.h"
#include "filecommands.h"
#include "interruptwatcher.h"
#include "invocation.h"
#include "linestamper.h"
#include "output.h"
#include "portlist.h"
#include "regularfile.h"
#include "settingstext.h"

#include <QDateTime>
#include <QEventLoop>
#include <functional>
#include <optional>

namespace colvetra::cli {

namespace {

// Runs the event loop until a result is known and the link has finished (its port closed),
// whichever comes last.
class Outcome {
public:
    explicit Outcome(BoardLink &link) : m_link(link)
    {
        QObject::connect(&link, &BoardLink::activityChanged, &m_loop,
                         [this](BoardLink::Activity) { check(); });
        QObject::connect(&link, &BoardLink::notice, &m_loop, &printError);
        // A history that could not be kept is told, and changes no exit status.
        QObject::connect(&link, &BoardLink::historyFailed, &m_loop, &printError);
    }

    void finish(int code)
    {
        if (!m_code)
            m_code = code;
        check();
    }

    int wait()
    {
        if (m_code && !m_link.isBusy())
            return *m_code;
        return m_loop.exec();
    }

private:
    void check()
    {
        if (m_code && !m_link.isBusy())
            m_loop.exit(*m_code);
    }

    BoardLink &m_link;
    QEventLoop m_loop;
    std::optional<int> m_code;
};

QString orDash(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

QString usbId(const PortInfo &port)
{
    if (!port.hasVendorId || !port.hasProductId)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2")
        .arg(port.vendorId, 4, 16, QLatin1Char('0'))
        .arg(port.productId, 4, 16, QLatin1Char('0'));
}

} // namespace

int listPorts()
{
    // The same list as the window's port box, extra paths (COLVETRA_EXTRA_PORTS) included.
    QStringList lines;
    const QList<PortInfo> ports = portInfos();
    for (const PortInfo &port : ports) {
        lines << QStringList{port.name, orDash(port.description), orDash(port.manufacturer),
                             usbId(port)}
                     .join(QLatin1Char('\t'));
    }
    printOut(lines);
    return 0;
}

ResolvedPort resolveOperand(const QString &text, const RemoteOptions &given)
{
    AppSettings settings(appfolders::settingsFile());
    if (settings.isReadOnly())
        printError(QStringLiteral("aviso: %1 As repetidoras da lista não estão disponíveis.")
                       .arg(settings.problem()));
    return resolvePort(text, BoardList(settings), given);
}

namespace {

// The link set for the port: its connection options, and the history a board's name keeps.
void aim(BoardLink &link, const ResolvedPort &target)
{
    link.setRemoteOptions(target.remote);
    link.setHistoryKey(target.boardName);
}

} // namespace

int readSettings(const ResolvedPort &target, const CycleTiming &timing, int failure,
                 const std::function<int(const QByteArray &, const record::Values &)> &use)
{
    BoardLink link(timing);
    aim(link, target);
    Outcome outcome(link);
    QObject::connect(&link, &BoardLink::settingsRead, &link,
                     [&](const QByteArray &record, const record::Values &values) {
                         outcome.finish(use(record, values));
                     });
    QObject::connect(&link, &BoardLink::failed, &link, [&](const QString &text) {
        printError(text);
        outcome.finish(failure);
    });
    try {
        link.startRead(target.port);
    } catch (const Error &error) {
        printError(error.text());
        return failure;
    }
    return outcome.wait();
}

int readBoard(const ResolvedPort &target, const QString &outputFile, const CycleTiming &timing)
{
    // Refused before the port opens (opening restarts the board); the save checks it again.
    if (!outputFile.isEmpty()) {
        try {
            regularfile::checkWritable(outputFile, regularfile::WriteMode::Replace);
        } catch (const Error &error) {
            printError(error.text());
            return 1;
        }
    }
    return readSettings(
        target, timing, 1, [&](const QByteArray &record, const record::Values &values) {
            printOut(settingLines(values));
            if (!outputFile.isEmpty()) {
                try {
                    // The record holds the DTMF password.
                    configfile::write(outputFile, record, safefile::Access::OwnerOnly);
                } catch (const Error &error) {
                    printError(error.text());
                    return 1;
                }
            }
            return 0;
        });
}

int diffSettings(const QString &a, const QString &b, bool json, const CycleTiming &timing,
                 const RemoteOptions &given)
{
    const bool aIsFile = namesFile(a);
    const bool bIsFile = namesFile(b);
    if (aIsFile && bIsFile)
        return diffFiles(a, b, json);
    if (!aIsFile && !bIsFile) {
        printError(QStringLiteral("diff: compare dois arquivos .bk, ou um arquivo .bk com uma "
                                  "placa (PORTA); nem %1 nem %2 é um arquivo.")
                       .arg(a, b));
        return 2;
    }
    // The file is read first: one that cannot serve leaves the board alone (a read restarts
    // it).
    record::Values file;
    ResolvedPort target;
    try {
        file = valuesOf(aIsFile ? a : b);
        target = resolveOperand(aIsFile ? b : a, given);
    } catch (const Error &error) {
        printError(error.text());
        return 2;
    }
    return readSettings(target, timing, 2, [&](const QByteArray &, const record::Values &board) {
        return aIsFile ? printDifferences(file, board, json) : printDifferences(board, file, json);
    });
}

int writeBoard(const QString &file, const ResolvedPort &target, const CycleTiming &timing)
{
    record::Values values;
    try {
        values = valuesOf(file);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }

    BoardLink link(timing);
    aim(link, target);
    link.setSettingsSource([values] { return values; });
    Outcome outcome(link);
    QObject::connect(&link, &BoardLink::writeConfirmed, &link, [&](const QString &text) {
        printOut(text);
        outcome.finish(0);
    });
    for (auto signal : {&BoardLink::writeRefused, &BoardLink::failed}) {
        QObject::connect(&link, signal, &link, [&](const QString &text) {
            printError(text);
            outcome.finish(1);
        });
    }
    try {
        link.startWrite(target.port);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    return outcome.wait();
}

int runConsole(const ResolvedPort &target, const QString &logFile, bool reconnect, bool timestamps,
               const CycleTiming &timing)
{
    // The board's output holds the DTMF password: a new log is the user's alone. The log is
    // checked before the port opens (opening restarts the board) and opened only once it has:
    // a port that fails leaves the file as it was.
    std::optional<AppendFile> log;
    if (!logFile.isEmpty()) {
        log.emplace(logFile);
        try {
            log->check();
        } catch (const Error &error) {
            printError(error.text());
            return 1;
        }
    }

    BoardLink link(timing);
    aim(link, target);
    link.setReconnecting(reconnect);
    InterruptWatcher interrupts;
    QEventLoop loop;
    std::optional<int> code; // also when the end comes before the loop runs
    const auto end = [&](int value) {
        if (!code)
            code = value;
        loop.exit(*code);
    };
    const auto openLog = [&] {
        if (!log || log->isOpen() || code)
            return;
        try {
            log->open();
        } catch (const Error &error) {
            printError(error.text());
            end(1);
        }
    };
    LineStamper stamper;
    QObject::connect(&link, &BoardLink::received, &loop, [&](const QByteArray &received) {
        // Standard output and the log get the same stamps: the time the bytes were read.
        const QByteArray bytes =
            timestamps ? stamper.stamp(received, QDateTime::currentMSecsSinceEpoch()) : received;
        // Once ended, nothing more: an interrupt that came may be handled already. Output that
        // cannot be written ends the command; the reason is told as it ends.
        if (!code && !writeOutUnlessInterrupted(bytes, interrupts) && outputFailed())
            end(1);
        if (!log || !log->isOpen())
            return;
        try {
            log->append(bytes);
        } catch (const Error &error) {
            printError(error.text());
            end(1);
        }
    });
    QObject::connect(&link, &BoardLink::notice, &loop, &printError);
    // Standard output and the log keep only what the board sent.
    QObject::connect(&link, &BoardLink::debugLost, &loop, &printError);
    QObject::connect(&link, &BoardLink::debugReconnected, &loop, &printError);
    QObject::connect(&link, &BoardLink::debugRefused, &loop, &printError);
    QObject::connect(&link, &BoardLink::debugFailed, &loop, [&](const QString &text) {
        printError(text);
        end(1);
    });
    // The log opens with the connection: at once, or later for a port on the network, which
    // opens after openDebug() returns (nothing comes before that).
    QObject::connect(&link, &BoardLink::debugStateChanged, &loop, [&](BoardLink::DebugState state) {
        if (state == BoardLink::DebugState::Open)
            openLog();
    });
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &loop, [&] { end(0); });
    try {
        link.openDebug(target.port);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    return code ? *code : loop.exec();
}

} // namespace colvetra::cli
