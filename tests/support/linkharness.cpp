/*
 * Plays a board and drives the link to it in one process, with no hardware and no waiting. Bytes
 * the link writes to the first fake port go to the board core, and its answers come back as queued
 * events, so they are seen only once posted events are delivered. The tests fire the cycles' timer
 * methods by hand through the tick and finish methods, which also deliver those events. What the
 * link reports meanwhile is collected in lists for the test to compare.
 */
#include "linkharness.h"

#include "error.h"
#include "readcycle.h"
#include "record.h"
#include "writecycle.h"

#include <QCoreApplication>
#include <QDir>

namespace colvetra {

void FakeBoard::attach(FakeSerialPort *port)
{
    m_port = port;
    send = [this](const QByteArray &answer) {
        // The answer arrives after the write, between two ticks; a slow boot ends first.
        const QByteArray out = (m_bootHeld ? bootOutput() : QByteArray()) + answer;
        m_bootHeld = false;
        // Queued on the port, so the link is not called back from inside its own write. An answer
        // to "[" waits until tickWrite() or the end of finishWrite() sends the posted events.
        QMetaObject::invokeMethod(
            m_port, [port = m_port, out] { port->receive(out); }, Qt::QueuedConnection);
    };
    // The switch is copied only when a record is stored, so boot lines printed before a write
    // still show the record.
    taken = [this](const QByteArray &record, bool) {
        recordsTaken << record;
        showsRecord = showsRecordAfterStore;
    };
    port->onLog = [this](const QString &entry) {
        if (entry == QLatin1String("open")) {
            // A new open starts clean: a half-received record is dropped, and a pulse cut short by
            // a close cannot end in this session.
            cancelRecord();
            m_inReset = false;
        }
        // The pulse is the program's raising of the lines and their fall: the lines as an
        // open left them, and their lowering before the pulse, are none.
        if (entry == QLatin1String("rts1"))
            m_inReset = true;
        if (entry != QLatin1String("rts0") || !m_inReset)
            return;
        m_inReset = false;
        if (!bootsOnReset)
            return;
        // Counted before the slow-boot test, so the first restart is number 1: with bootsSlowly
        // its output is held for the next answer, while restart 2 prints at once.
        ++restarts;
        cancelRecord();
        start();
        m_bootHeld = bootsSlowly && restarts == 1;
        if (!m_bootHeld)
            m_port->receive(bootOutput());
    };
    port->onWrite = [this](const QByteArray &data) { receive(data); };
}

LinkHarness::LinkHarness(const QByteArray &settingsRecord, const CycleTiming &timing)
    : settingsRecord(settingsRecord)
{
    // The link asks for its ports through this function. The 9600 baud one must exist by the time
    // attach() runs below, because attach() sets callbacks on it.
    link = new BoardLink(timing, [this](qint32 baudRate, QObject *parent) -> SerialPort * {
        auto *port = new FakeSerialPort(parent);
        (baudRate == 9600 ? port1 : port2) = port;
        return port;
    });
    board.attach(port1);
    link->setBackupFolder(backups.filePath(QStringLiteral("colvetra/backups")));
    link->setHistoryRoot(backups.filePath(QStringLiteral("colvetra/history")));
    link->setSettingsSource([this] {
        // Counted before a possible throw, so a refused request counts too.
        ++settingsCalls;
        if (!settingsError.isEmpty())
            throw Error(settingsError);
        // The member, not the constructor's parameter of the same name: it is read at each call,
        // so a test may change the settings between writes.
        return record::parse(this->settingsRecord);
    });
    QObject::connect(link, &BoardLink::activityChanged, link,
                     [this](BoardLink::Activity activity) { activities << activity; });
    QObject::connect(link, &BoardLink::settingsRead, link,
                     [this](const QByteArray &record, const record::Values &) {
                         events << QStringLiteral("read:") + QString::fromLatin1(record);
                     });
    // Makes one slot per signal, with its kind as prefix: record("failed") turns the text "x" into
    // "failed:x".
    const auto record = [this](const char *kind) {
        return [this, kind](const QString &text) {
            events << QString::fromLatin1(kind) + QLatin1Char(':') + text;
        };
    };
    QObject::connect(link, &BoardLink::writeConfirmed, link, record("confirmed"));
    QObject::connect(link, &BoardLink::writeRefused, link, record("refused"));
    QObject::connect(link, &BoardLink::failed, link, record("failed"));
    QObject::connect(link, &BoardLink::historyFailed, link, record("history"));
    QObject::connect(link, &BoardLink::debugFailed, link, record("debugFailed"));
}

LinkHarness::~LinkHarness()
{
    // Deleted in the body, before the members go, because the link's callbacks write to the board
    // and the lists.
    delete link;
}

QString LinkHarness::tickWrite()
{
    QCoreApplication::sendPostedEvents(); // what the board answered since the last tick
    WriteCycle *cycle = link->writeCycle();
    // At most one timer fires per call, the first active one in this order; its method is called
    // directly, without waiting for the clock.
    if (cycle->gravarConfClock()->isActive()) {
        cycle->gravarConfTimer();
        return QStringLiteral("gravarConf");
    }
    if (cycle->disconnectClock()->isActive()) {
        cycle->disconnectTimer();
        return QStringLiteral("disconnect");
    }
    if (cycle->verifyClock()->isActive()) {
        cycle->verifyTimer();
        return QStringLiteral("verify");
    }
    return QString();
}

QStringList LinkHarness::finishWrite(int maxTicks)
{
    QStringList fired;
    while (link->writeCycle()->isRunning() && fired.size() < maxTicks) {
        const QString name = tickWrite();
        // A running cycle with no active clock has nothing left to fire; without this exit the
        // loop would spin, as the list would stop growing.
        if (name.isEmpty())
            break;
        fired << name;
    }
    QCoreApplication::sendPostedEvents();
    return fired;
}

int LinkHarness::finishRead(int maxTicks)
{
    int ticks = 0;
    while (link->readCycle()->isRunning() && ticks < maxTicks) {
        // Unlike a write, a read gets its ticks without posted events being delivered in between;
        // they go out once, after the loop.
        link->readCycle()->connectTimer();
        ++ticks;
    }
    QCoreApplication::sendPostedEvents();
    return ticks;
}

QStringList LinkHarness::backupFiles() const
{
    // The writes keep them in the port's history, named after the port.
    QStringList names;
    const QDir root(link->historyRoot());
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QString &name : QDir(root.filePath(folder)).entryList({"*.bk"}, QDir::Files)) {
            if (!name.startsWith(QLatin1String("read-")) &&
                !name.startsWith(QLatin1String("write-")))
                names << name;
        }
    }
    // Sorted over all folders together, so the result does not depend on which folder a file was
    // in.
    names.sort();
    return names;
}

QStringList LinkHarness::historyOf(const QString &device) const
{
    QStringList entries;
    const history::Listing listing = link->historyOf(device).list();
    for (const history::Entry &entry : listing.entries)
        entries << history::kindName(entry.kind) + QLatin1Char(':') + entry.outcome;
    return entries;
}

} // namespace colvetra
