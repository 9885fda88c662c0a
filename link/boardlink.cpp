#include "boardlink.h"

#include "appfolders.h"
#include "consolebuffer.h"
#include "deviceport.h"
#include "error.h"
#include "portlist.h"
#include "portname.h"
#include "pulsoreset.h"
#include "readcycle.h"
#include "reconnectpolicy.h"
#include "remoteserialport.h"
#include "serialport.h"
#include "writecycle.h"

#include <QDateTime>
#include <QDir>
#include <QTimer>

namespace colvetra {

BoardLink::BoardLink(PortFactory makePort, QObject *parent)
    : BoardLink(CycleTiming(), std::move(makePort), parent)
{
}

BoardLink::BoardLink(const CycleTiming &timing, PortFactory makePort, QObject *parent)
    : QObject(parent), m_timing(timing), m_console(new ConsoleBuffer(this)),
      m_reconnect(new ReconnectPolicy(this)),
      m_stableNameFolder(QStringLiteral("/dev/serial/by-id"))
{
    if (!makePort) {
        makePort = [](qint32 baudRate, QObject *owner) -> SerialPort * {
            return new DevicePort(baudRate, owner); // a device or a network address
        };
    }
    m_console->setObjectName(QStringLiteral("consoleBuffer"));
    m_boardPort = makePort(9600, this);
    m_boardPort->setObjectName(QStringLiteral("boardPort"));
    m_debugPort = makePort(115200, this);
    m_debugPort->setObjectName(QStringLiteral("debugPort"));
    connect(m_boardPort, &SerialPort::dataReceived, this, &BoardLink::onBoardData);
    connect(m_debugPort, &SerialPort::dataReceived, this, &BoardLink::onDebugData);
    connect(m_boardPort, &SerialPort::failed, this, &BoardLink::onBoardFailed);
    connect(m_debugPort, &SerialPort::failed, this, &BoardLink::onDebugFailed);
    connect(m_boardPort, &SerialPort::notice, this, &BoardLink::notice);
    connect(m_debugPort, &SerialPort::notice, this, &BoardLink::notice);
    connect(m_debugPort, &SerialPort::opened, this, &BoardLink::onDebugOpened);
    connect(m_debugPort, &SerialPort::certificateRefused, this,
            &BoardLink::onDebugCertificateRefused);
    connect(m_reconnect, &ReconnectPolicy::retryDue, this, &BoardLink::retryDebug);

    m_readCycle = new ReadCycle(m_boardPort, m_console, m_timing, this);
    m_readCycle->setObjectName(QStringLiteral("readCycle"));
    m_writeCycle = new WriteCycle(m_boardPort, m_console, m_timing, this);
    m_writeCycle->setObjectName(QStringLiteral("writeCycle"));
    m_backupFolder = defaultBackupFolder();
    m_historyRoot = history::defaultRoot();
    m_writeCycle->setSettingsSource([this] { return settingsToSend(); });

    connect(m_readCycle, &BoardCycle::runningChanged, this,
            [this](bool running) { setActivity(running ? Activity::Reading : Activity::Idle); });
    connect(m_writeCycle, &BoardCycle::runningChanged, this,
            [this](bool running) { setActivity(running ? Activity::Writing : Activity::Idle); });
    // The history hears of each result before anyone else, so whoever ends on the result
    // (the command line) has heard of a history that failed too.
    connect(m_readCycle, &ReadCycle::recordRead, this, &BoardLink::onRecordRead);
    connect(m_readCycle, &ReadCycle::failed, this, &BoardLink::failed);
    connect(m_writeCycle, &WriteCycle::backupKept, this, &BoardLink::onBackupKept);
    connect(m_writeCycle, &WriteCycle::confirmed, this, [this](const QString &text) {
        rememberWrite();
        emit writeConfirmed(text);
    });
    connect(m_writeCycle, &WriteCycle::refused, this, [this](const QString &text) {
        rememberWrite();
        emit writeRefused(text);
    });
    connect(m_writeCycle, &WriteCycle::failed, this, [this](const QString &text) {
        rememberWrite();
        emit failed(text);
    });
}

BoardLink::~BoardLink()
{
    // Ports close before anything that listens to them goes.
    m_boardPort->close();
    m_debugPort->close();
}

QString BoardLink::defaultBackupFolder()
{
    return appfolders::backupFolder();
}

void BoardLink::setRemoteOptions(const RemoteOptions &options)
{
    m_remoteOptions = options;
    passRemoteOptions();
}

void BoardLink::allowPlainAddress(const QString &address)
{
    if (m_remoteOptions.plainAllowed.contains(address))
        return;
    m_remoteOptions.plainAllowed.append(address);
    passRemoteOptions();
}

void BoardLink::passRemoteOptions()
{
    m_boardPort->setRemoteOptions(m_remoteOptions);
    m_debugPort->setRemoteOptions(m_remoteOptions);
}

QStringList BoardLink::splitPortList(const QString &joined)
{
    return colvetra::splitPortList(joined);
}

std::optional<QString> BoardLink::canonicalAddress(const QString &typed)
{
    const std::optional<RemoteSerialPort::Address> address = RemoteSerialPort::parseAddress(typed);
    if (!address)
        return std::nullopt;
    return address->text();
}

bool BoardLink::needsPlainConsent(const QString &address)
{
    return RemoteSerialPort::needsPlainConsent(address);
}

QString BoardLink::historyKeyOf(const QString &device)
{
    if (const std::optional<QString> address = canonicalAddress(device))
        return *address;
    return portname::shortName(device);
}

history::History BoardLink::historyOf(const QString &device) const
{
    return historyOf(device, m_historyKey);
}

history::History BoardLink::historyOf(const QString &device, const QString &historyKey) const
{
    QString key = historyKey.isEmpty() ? historyKeyOf(device) : historyKey;
    if (key.isEmpty())
        key = QStringLiteral("-"); // no port named: still somewhere of its own
    history::History kept(m_historyRoot, key);
    kept.offerBackups(m_backupFolder, WriteCycle::backupPrefix(device));
    return kept;
}

QString BoardLink::historyFolder(const QString &device) const
{
    return historyOf(device).folder();
}

void BoardLink::onRecordRead(const QByteArray &record, const record::Values &values)
{
    remember(history::Kind::Read, QStringLiteral("lida"), record,
             QStringLiteral("A placa foi lida, mas a leitura não foi guardada no histórico."));
    emit settingsRead(record, values);
}

// The backup is the history's entry already (the write put it in the history's folder): the
// index is told of it. Were that to fail, the backup is still there and the write goes on.
void BoardLink::onBackupKept(const QString &path)
{
    history::Entry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.kind = history::Kind::PreWrite;
    entry.port = m_boardPort->device();
    entry.outcome = QStringLiteral("guardada");
    entry.path = path;
    try {
        historyOf(entry.port).append(entry);
    } catch (const Error &e) {
        emit historyFailed(QStringLiteral("A cópia de segurança foi guardada em \"%1\", mas não "
                                          "entrou na lista do histórico.\n\n%2")
                               .arg(path, e.text()));
    }
}

// A write that sent its record is kept with how the check after it went; one that did not
// send anything left the board as it was, and its backup says what that is.
void BoardLink::rememberWrite()
{
    const QByteArray sent = m_writeCycle->sentRecord();
    if (sent.isEmpty())
        return;
    const QByteArray held = m_writeCycle->heldRecord();
    const QString failure =
        QStringLiteral("A gravação não foi guardada no histórico (o resultado dela é o que "
                       "está informado à parte).");
    if (held == sent) {
        remember(history::Kind::Write, QStringLiteral("conferida"), sent, failure);
        return;
    }
    if (held.isEmpty()) {
        remember(history::Kind::Write, QStringLiteral("não conferida"), sent, failure);
        return;
    }
    remember(history::Kind::Write, QStringLiteral("diferente"), sent, failure);
    remember(history::Kind::Read, QStringLiteral("lida ao conferir a gravação"), held, failure);
}

void BoardLink::remember(history::Kind kind, const QString &outcome, const QByteArray &record,
                         const QString &failure)
{
    const QString device = m_boardPort->device();
    try {
        historyOf(device).add(kind, device, outcome, record);
    } catch (const Error &e) {
        emit historyFailed(failure + QStringLiteral("\n\n") + e.text());
    }
}

record::Values BoardLink::settingsToSend() const
{
    if (!m_settings)
        throw Error(QStringLiteral("Nenhuma configuração a gravar."));
    return m_settings();
}

void BoardLink::startRead(const QString &device)
{
    if (isBusy())
        return;
    m_readCycle->start(device);
}

void BoardLink::startWrite(const QString &device)
{
    if (isBusy())
        return;
    // Nothing touches the board unless the settings make a record now. They are read again
    // when the board is ready for them.
    try {
        record::buildForBoard(settingsToSend());
    } catch (const Error &e) {
        emit writeRefused(e.text());
        return;
    }
    // The backup of what the board holds is the first entry the write leaves in its history.
    m_writeCycle->setBackupFolder(historyFolder(device));
    m_writeCycle->start(device);
}

void BoardLink::openDebug(const QString &device)
{
    m_reconnect->restart();
    m_console->clear();
    m_debugPort->setDevice(device);
    setDebugState(DebugState::Opening);
    try {
        m_debugPort->open();
    } catch (...) {
        setDebugState(DebugState::Closed);
        throw;
    }
    // Looked up now, while the device is there: once unplugged it leads nowhere.
    m_debugDevice = device;
    m_retryDevice = stableDevicePath(device, m_stableNameFolder);
    if (m_debugPort->isOpen()) {
        setDebugState(DebugState::Open);
        pulsoReset(*m_debugPort, m_timing.resetPulseMs);
    }
}

void BoardLink::closeDebug()
{
    m_reconnect->stop();
    m_debugPort->close();
    setDebugState(DebugState::Closed);
}

void BoardLink::setDebugState(DebugState state)
{
    if (state == m_debugState)
        return;
    m_debugState = state;
    if (state == DebugState::Open)
        m_reconnect->connectionOpened();
    else
        m_reconnect->connectionClosed();
    emit debugStateChanged(state);
}

void BoardLink::debugSettled()
{
    m_reconnect->settled();
}

QTimer *BoardLink::debugRetryTimer() const
{
    return m_reconnect->retryTimer();
}

QTimer *BoardLink::debugSettleTimer() const
{
    return m_reconnect->settleTimer();
}

void BoardLink::onDebugOpened()
{
    // A port on the network that opened in the background: the first open restarts the
    // board, a reconnection does not.
    if (m_debugState == DebugState::Opening) {
        setDebugState(DebugState::Open);
        pulsoReset(*m_debugPort, m_timing.resetPulseMs);
    } else if (m_debugState == DebugState::Waiting) {
        reconnected();
    }
}

void BoardLink::retryDebug()
{
    if (m_debugState != DebugState::Waiting || m_debugPort->isOpen())
        return;
    m_reconnect->stop(); // this is the try; the next is scheduled when it is known to fail
    // A read or write owns its port, also while it reopens it for the read-back.
    const QString board = m_boardPort->device();
    if (isBusy() && (sameDevice(board, m_debugDevice) || sameDevice(board, m_retryDevice))) {
        scheduleRetry(false);
        return;
    }
    m_debugPort->setDevice(m_retryDevice);
    try {
        m_debugPort->open();
    } catch (const Error &) {
        scheduleRetry(true);
        return;
    }
    if (m_debugPort->isOpen())
        reconnected();
    // Otherwise a port on the network is opening: opened() or failed() follows.
}

void BoardLink::scheduleRetry(bool backOff)
{
    m_reconnect->schedule(m_retryDevice, backOff);
}

void BoardLink::reconnected()
{
    m_reconnect->reconnected();
    setDebugState(DebugState::Open);
    const QString line = QStringLiteral("--- reconectado ---");
    m_console->addLine(line);
    emit debugReconnected(line);
}

// A first open says why in debugFailed(). A retry that fails is waited through in silence, as
// a server that is down comes back by itself; an untrusted certificate does not, and a
// certificate that changed may be an impostor: the user hears of it, once for each.
void BoardLink::onDebugCertificateRefused(const QString &text)
{
    if (m_debugState != DebugState::Waiting || !m_reconnect->isNewRefusal(text))
        return;
    const QString line = QStringLiteral("--- %1 ---").arg(text);
    m_console->addLine(line);
    emit debugRefused(line);
}

void BoardLink::setActivity(Activity activity)
{
    if (activity == m_activity)
        return;
    m_activity = activity;
    emit activityChanged(activity);
}

void BoardLink::onBoardData()
{
    const QByteArray bytes = m_boardPort->readAll();
    if (bytes.isEmpty())
        return;
    m_console->append(bytes);
    m_readCycle->receive(bytes);
    m_writeCycle->receive(bytes);
    emit received(bytes);
}

void BoardLink::onDebugData()
{
    const QByteArray bytes = m_debugPort->readAll();
    if (bytes.isEmpty())
        return;
    if (m_debugState == DebugState::Open)
        debugSettled(); // the board is there: the connection works
    m_console->append(bytes);
    emit received(bytes);
}

void BoardLink::onBoardFailed(const QString &reason)
{
    if (m_readCycle->isRunning())
        m_readCycle->portFailed(reason);
    else if (m_writeCycle->isRunning())
        m_writeCycle->portFailed(reason);
    else
        emit failed(reason); // nobody else tells the user
}

void BoardLink::onDebugFailed(const QString &reason)
{
    m_debugPort->close();
    switch (m_debugState) {
    case DebugState::Closed: // closed by the user meanwhile
        return;
    case DebugState::Waiting: // a reopen over the network that did not come through
        scheduleRetry(true);
        return;
    case DebugState::Open:
        if (m_reconnecting) {
            setDebugState(DebugState::Waiting);
            const QString line = QStringLiteral("--- porta %1 desconectada; aguardando... ---")
                                     .arg(portname::shortName(m_debugDevice));
            m_console->addLine(line);
            emit debugLost(line);
            // Longer than the last wait, unless the connection proved itself meanwhile.
            scheduleRetry(true);
            return;
        }
        break;
    case DebugState::Opening:
        break;
    }
    setDebugState(DebugState::Closed);
    emit debugFailed(reason);
}

} // namespace colvetra
