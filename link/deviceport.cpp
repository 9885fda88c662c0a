/*
 * Stands in front of two ports, one local and one remote, each made when first needed and then
 * kept. open() picks one by the device name and makes it m_active, and the calls that follow go to
 * that one. Signals come back through the connections made in adopt(), which let through those of
 * the active port.
 */
#include "deviceport.h"

#include "qtserialport.h"
#include "remoteserialport.h"

namespace colvetra {

DevicePort::DevicePort(qint32 baudRate, QObject *parent) : SerialPort(parent), m_baudRate(baudRate)
{
}

DevicePort::~DevicePort()
{
    close();
}

void DevicePort::setRemoteOptions(const RemoteOptions &options)
{
    // Kept even with no remote port yet: open() hands them over when it makes one.
    m_remoteOptions = options;
    if (m_remote)
        m_remote->setRemoteOptions(options);
}

// Only the port in use speaks for this one: the other may still be closing.
void DevicePort::adopt(SerialPort *port)
{
    // The comparison is made when the signal comes, not when it is connected, so one set of
    // connections serves however often the active port changes.
    connect(port, &SerialPort::opened, this, [this, port] {
        if (port == m_active)
            emit opened();
    });
    connect(port, &SerialPort::dataReceived, this, [this, port] {
        if (port == m_active)
            emit dataReceived();
    });
    connect(port, &SerialPort::failed, this, [this, port](const QString &reason) {
        if (port == m_active)
            emit failed(reason);
    });
    connect(port, &SerialPort::notice, this, [this, port](const QString &text) {
        if (port == m_active)
            emit notice(text);
    });
    connect(port, &SerialPort::certificateRefused, this, [this, port](const QString &text) {
        if (port == m_active)
            emit certificateRefused(text);
    });
}

void DevicePort::open()
{
    if (m_active && m_active->isOpen())
        return;
    SerialPort *port = nullptr;
    if (RemoteSerialPort::isAddress(device())) {
        if (!m_remote) {
            m_remote = new RemoteSerialPort(m_baudRate, this);
            m_remote->setRemoteOptions(m_remoteOptions);
            // Done only when the port is made: connecting at every open() would repeat each
            // signal.
            adopt(m_remote);
        }
        port = m_remote;
    } else {
        if (!m_local) {
            m_local = new QtSerialPort(m_baudRate, this);
            adopt(m_local);
        }
        port = m_local;
    }
    if (m_active && m_active != port)
        m_active->close(); // one still opening in the background
    // Set before port->open(), so signals sent while it opens already pass the check in adopt().
    m_active = port;
    port->setDevice(device());
    port->open();
}

void DevicePort::close()
{
    if (m_active)
        m_active->close();
}

bool DevicePort::isOpen() const
{
    return m_active && m_active->isOpen();
}

void DevicePort::write(const QByteArray &data)
{
    if (m_active)
        m_active->write(data);
}

QByteArray DevicePort::readAll()
{
    // Empty before the first open(), when there is no port to read.
    return m_active ? m_active->readAll() : QByteArray();
}

void DevicePort::setDtr(bool on)
{
    if (m_active)
        m_active->setDtr(on);
}

void DevicePort::setRts(bool on)
{
    if (m_active)
        m_active->setRts(on);
}

} // namespace colvetra
