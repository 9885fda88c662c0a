#include "qtserialport.h"

#include "error.h"
#include "portlist.h"
#include "portname.h"
#include "portsystem.h"

#include <QPointer>
#include <QSerialPortInfo>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace colvetra {

namespace {

// How long an open may take before the port is given up as not answering; a working driver
// answers in milliseconds.
constexpr int kOpenBoundMs = 3000;

QString notFoundText()
{
    return QStringLiteral("Adaptador não encontrado. Verifique se o adaptador USB/serial está "
                          "conectado e se a porta escolhida é a correta.");
}

} // namespace

QtSerialPort::QtSerialPort(qint32 baudRate, QObject *parent)
    : SerialPort(parent), m_port(this), m_baudRate(baudRate)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
    m_gather.setSingleShot(true);
    m_gather.setInterval(gatherMs(baudRate));
    connect(&m_gather, &QTimer::timeout, this, &QtSerialPort::onGathered);
}

// A while short enough that no one notices it, in which the line brings no more than a
// quarter of what a serial driver holds (4 KiB).
int QtSerialPort::gatherMs(qint32 baudRate)
{
    const qint64 bytesPerSecond = std::max<qint64>(1, baudRate / 10);
    return int(std::clamp<qint64>(kGatherBytes * 1000 / bytesPerSecond, 1, kGatherMs));
}

// An adapter hands over a few bytes every millisecond. Waking for each costs more than
// everything done with them, so after an arrival the port is left alone for a while and the
// next read takes all the driver gathered meanwhile. Qt reads only while its buffer has room,
// so a buffer "full" at its present size keeps it from waking; between gathers the buffer
// takes a single byte, which announces an arrival and leaves the rest in the driver.
// Only small arrivals wait so.
void QtSerialPort::onReadyRead()
{
    if (m_gather.isActive() || m_draining)
        return;
    // A flood brings plenty at each wake-up: waiting would only slow it down. A big arrival
    // says so by itself, without asking the driver.
    if (available() >= kGatherBelow || available() + waitingInDriver() >= kGatherBelow) {
        if (m_port.readBufferSize() != 0) {
            m_port.setReadBufferSize(0);
            drain();
        }
        drainFlood();
        if (isOpen())
            emit dataReceived();
        return;
    }
    m_port.setReadBufferSize(std::max<qint64>(1, m_port.bytesAvailable()));
    m_gather.start();
}

void QtSerialPort::onGathered()
{
    m_port.setReadBufferSize(0); // unlimited again
    if (!isOpen())
        return;
    drain();
    const qint64 gathered = available();
    if (isOpen() && gathered > 0)
        emit dataReceived();
    if (isOpen() && gathered < kGatherBelow)
        announceByFirstByte();
}

// Reads what the driver holds now, rather than at one more wake-up.
void QtSerialPort::drain()
{
    m_draining = true;
    m_port.waitForReadyRead(0);
    m_draining = false;
}

// A pseudo-terminal hands over at most 4 KiB a read, and the driver passes on the next piece
// only once that one is read: reading on here, while the next piece comes at once, hands the
// console a batch for one pass of the event loop instead of one pass for every 4 KiB.
void QtSerialPort::drainFlood()
{
    m_draining = true;
    if (!readFloodDirectly()) {
        while (isOpen() && available() < kFloodBatch && m_port.waitForReadyRead(0)) {
        }
    }
    m_draining = false;
}

// The flood read past Qt's buffer, straight from the driver; false where the port is not
// read so. What Qt holds came first, so it leads.
bool QtSerialPort::readFloodDirectly()
{
    constexpr qint64 kPiece = 16 * 1024;
    if (m_flood.isEmpty())
        m_flood.reserve(kFloodBatch + kPiece);
    m_flood += m_port.readAll();
    const qsizetype start = m_flood.size();
    while (m_flood.size() < kFloodBatch) {
        const qsizetype had = m_flood.size();
        m_flood.resize(had + kPiece);
        // In a flood the next piece is a moment away: waiting for it here costs less than a
        // pass of the event loop and a wake-up.
        const int waitMs = had >= kPiece ? 1 : 0;
        const qint64 count = portsystem::readWaiting(m_port, m_flood.data() + had, kPiece, waitMs);
        m_flood.resize(had + std::max<qint64>(count, 0));
        if (count < 0)
            return m_flood.size() > start; // not read so at all: Qt reads on
        if (count == 0)
            break;
    }
    return true;
}

void QtSerialPort::announceByFirstByte()
{
    if (portsystem::readsByFirstByte())
        m_port.setReadBufferSize(1);
}

// Bytes the driver holds that Qt has not read yet.
qint64 QtSerialPort::waitingInDriver() const
{
    return portsystem::waitingInDriver(m_port);
}

QtSerialPort::~QtSerialPort()
{
    close();
}

QString QtSerialPort::pathOf(const QString &device)
{
    if (device.isEmpty() || device.contains(QLatin1Char('/')))
        return device;
    const QSerialPortInfo info(device);
    if (!info.systemLocation().isEmpty())
        return info.systemLocation();
    return portname::path(device);
}

void QtSerialPort::open()
{
    if (m_port.isOpen())
        return;
    const QString path = pathOf(device());
    // The first line stays in English, word for word as operators have always seen it; the
    // cause and what to do follow in Portuguese.
    const QString head = QStringLiteral("Could not open device ") + path + QLatin1Char('\n');
    if (device().trimmed().isEmpty())
        throw Error(head + notFoundText());

    // A driver that never returns from the open would hang the window with it.
    if (!portsystem::opensWithin(path, kOpenBoundMs)) {
        throw Error(head + QStringLiteral("A porta não respondeu ao ser aberta (o driver dela não "
                                          "devolveu o controle em %1 s). Desconecte e conecte "
                                          "de novo o adaptador, ou escolha outra porta.")
                               .arg(kOpenBoundMs / 1000));
    }

    // Until open() returns, errors are its own to report: m_failing keeps onError out.
    m_failing = true;
    m_port.setPortName(device());
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_failing = false;
        QString cause;
        switch (m_port.error()) {
        case QSerialPort::PermissionError:
            if (!portsystem::mayReadWrite(path)) {
                // The group that owns the device, which differs between systems.
                cause = permissionText(portAccess(path));
            } else {
                cause = QStringLiteral("A porta está em uso por outro programa (ou pela conexão "
                                       "de debug). Feche-o e tente de novo.");
            }
            break;
        case QSerialPort::DeviceNotFoundError:
            cause = notFoundText();
            break;
        default:
            cause = QStringLiteral("A porta não pôde ser aberta (%1).").arg(m_port.errorString());
            break;
        }
        m_port.clearError();
        throw Error(head + cause);
    }

    if (!m_port.setBaudRate(m_baudRate) || !m_port.setDataBits(QSerialPort::Data8) ||
        !m_port.setParity(QSerialPort::NoParity) || !m_port.setStopBits(QSerialPort::OneStop) ||
        !m_port.setFlowControl(QSerialPort::NoFlowControl)) {
        const QString cause = m_port.errorString();
        close();
        throw Error(head +
                    QStringLiteral("A porta não aceitou a configuração %1 8N1: ").arg(m_baudRate) +
                    cause);
    }
    // Qt does not empty the driver's queues on open: old bytes would reach the console.
    m_port.clear(QSerialPort::AllDirections);
    announceByFirstByte();
    setDtr(true);
    setRts(true);
    m_port.clearError();
    m_failing = false;
}

void QtSerialPort::close()
{
    if (m_port.isOpen()) {
        m_failing = true; // errors while closing (a hung-up device) are no failure of their own
        m_gather.stop();
        m_flood.clear();
        m_port.setReadBufferSize(0);
        setRts(false);
        setDtr(false);
        m_port.close();
        m_port.clearError();
    }
    m_failing = false;
}

bool QtSerialPort::isOpen() const
{
    return m_port.isOpen() && !m_failing;
}

void QtSerialPort::write(const QByteArray &data)
{
    if (!isOpen() || data.isEmpty())
        return;
    m_port.write(data);
    m_port.flush(); // hand the bytes to the driver now, without waiting for the event loop
}

QByteArray QtSerialPort::readAll()
{
    if (!isOpen())
        return {};
    if (m_flood.isEmpty())
        return m_port.readAll();
    QByteArray bytes = std::exchange(m_flood, {});
    bytes += m_port.readAll(); // what Qt read after the flood's batch
    return bytes;
}

qint64 QtSerialPort::available() const
{
    return m_flood.size() + m_port.bytesAvailable();
}

// A device that cannot set the lines (a pseudo-terminal, some adapters) is no failure, so
// its error is dropped here and never counts as one.
void QtSerialPort::setDtr(bool on)
{
    if (!m_port.isOpen())
        return;
    m_settingLines = true;
    if (!m_port.setDataTerminalReady(on))
        m_port.clearError();
    m_settingLines = false;
}

void QtSerialPort::setRts(bool on)
{
    if (!m_port.isOpen())
        return;
    m_settingLines = true;
    if (!m_port.setRequestToSend(on))
        m_port.clearError();
    m_settingLines = false;
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnsupportedOperationError:
        return;
    default:
        break;
    }
    // open() reports its own failures; a port that failed already is being closed.
    if (m_failing || !m_port.isOpen())
        return;
    // An adapter that refuses a modem line still carries data; only a vanished one fails.
    if (m_settingLines && error != QSerialPort::ResourceError)
        return;
    m_failing = true;
    // Qt's own text can be a stale errno (a pseudo-terminal's refused DTR call, say), so the
    // cause is named from the error's kind.
    QString cause;
    switch (error) {
    case QSerialPort::ResourceError:
        cause = QStringLiteral("o dispositivo deixou de responder ou foi desconectado");
        break;
    case QSerialPort::ReadError:
        cause = QStringLiteral("erro de leitura");
        break;
    case QSerialPort::WriteError:
        cause = QStringLiteral("erro de escrita");
        break;
    default:
        cause = m_port.errorString();
        break;
    }
    const QString reason =
        QStringLiteral("A comunicação com a porta %1 foi interrompida.\nVerifique se o adaptador "
                       "USB/serial continua conectado.\n(%2)")
            .arg(device(), cause);
    // Qt keeps signalling a hung-up port that stays open, so it must close; but not inside
    // Qt's own notification, which still uses the port after signalling. The posted close
    // runs before the next notification.
    QPointer<QtSerialPort> self(this);
    QTimer::singleShot(0, this, [self, reason] {
        if (!self || !self->m_failing)
            return; // closed (and maybe reopened) in the meantime
        self->close();
        emit self->failed(reason);
    });
}

} // namespace colvetra
