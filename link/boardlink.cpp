#include "boardlink.h"

#include "consolebuffer.h"
#include "deviceport.h"
#include "error.h"
#include "pulsoreset.h"
#include "readcycle.h"
#include "serialport.h"
#include "writecycle.h"

#include <QDir>
#include <QStandardPaths>

namespace colvetra {

BoardLink::BoardLink(PortFactory makePort, QObject *parent)
    : BoardLink(CycleTiming(), std::move(makePort), parent)
{
}

BoardLink::BoardLink(const CycleTiming &timing, PortFactory makePort, QObject *parent)
    : QObject(parent), m_timing(timing), m_console(new ConsoleBuffer(this))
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
    // A debug port that opens in the background restarts the board once it is open.
    connect(m_debugPort, &SerialPort::opened, this,
            [this] { pulsoReset(*m_debugPort, m_timing.resetPulseMs); });

    m_readCycle = new ReadCycle(m_boardPort, m_console, m_timing, this);
    m_readCycle->setObjectName(QStringLiteral("readCycle"));
    m_writeCycle = new WriteCycle(m_boardPort, m_console, m_timing, this);
    m_writeCycle->setObjectName(QStringLiteral("writeCycle"));
    m_writeCycle->backupFolder = defaultBackupFolder();
    m_writeCycle->settings = [this] {
        if (!settings)
            throw Error(QStringLiteral("Nenhuma configuração a gravar."));
        return settings();
    };

    connect(m_readCycle, &BoardCycle::runningChanged, this,
            [this](bool running) { setActivity(running ? Activity::Reading : Activity::Idle); });
    connect(m_writeCycle, &BoardCycle::runningChanged, this,
            [this](bool running) { setActivity(running ? Activity::Writing : Activity::Idle); });
    connect(m_readCycle, &ReadCycle::recordRead, this, &BoardLink::settingsRead);
    connect(m_readCycle, &ReadCycle::failed, this, &BoardLink::failed);
    connect(m_writeCycle, &WriteCycle::confirmed, this, &BoardLink::writeConfirmed);
    connect(m_writeCycle, &WriteCycle::refused, this, &BoardLink::writeRefused);
    connect(m_writeCycle, &WriteCycle::failed, this, &BoardLink::failed);
}

BoardLink::~BoardLink()
{
    // Ports close before anything that listens to them goes.
    m_boardPort->close();
    m_debugPort->close();
}

QString BoardLink::defaultBackupFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("colvetra/backups"));
}

void BoardLink::setBackupFolder(const QString &folder)
{
    m_writeCycle->backupFolder = folder;
}

QString BoardLink::backupFolder() const
{
    return m_writeCycle->backupFolder;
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
        record::build(m_writeCycle->settings());
    } catch (const Error &e) {
        emit writeRefused(e.text());
        return;
    }
    m_writeCycle->start(device);
}

void BoardLink::openDebug(const QString &device)
{
    m_console->clear();
    m_debugPort->setDevice(device);
    m_debugPort->open();
    if (m_debugPort->isOpen())
        pulsoReset(*m_debugPort, m_timing.resetPulseMs);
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
    emit debugFailed(reason);
}

} // namespace colvetra
