/*
 * Imitates a serial port in memory, so a test can watch what the program does and play the board.
 * Writes and line changes count only while the port is open and are noted in the log; receive()
 * queues bytes that readAll() hands over once. With a late open, open() only marks the port as
 * opening, until finishOpening() or failOpening() settles it or close() drops it.
 */
#include "fakeserialport.h"

#include "error.h"

namespace colvetra {

void FakeSerialPort::open()
{
    if (m_open)
        return;
    if (!m_openError.isEmpty())
        throw Error(m_openError);
    if (m_opensLater) {
        m_opening = true;
        return;
    }
    m_open = true;
    m_received.clear(); // a real open empties the driver's queues
    m_dtr = m_dtrAfterOpen;
    m_rts = m_rtsAfterOpen;
    m_lines << QStringLiteral("open:") + levels();
    log(QStringLiteral("open"));
}

void FakeSerialPort::finishOpening()
{
    if (!m_opening)
        return;
    m_opening = false;
    // With the flag up, open() would only mark the port as opening again. It is lowered for this
    // call and raised again for the next open.
    m_opensLater = false;
    open();
    m_opensLater = true;
    emit opened();
}

void FakeSerialPort::failOpening(const QString &reason)
{
    if (!m_opening)
        return;
    m_opening = false;
    emit failed(reason);
}

void FakeSerialPort::close()
{
    m_opening = false;
    if (!m_open)
        return;
    m_open = false;
    m_dtr = false;
    m_rts = false;
    m_received.clear();
    m_lines << QStringLiteral("close");
    log(QStringLiteral("close"));
}

void FakeSerialPort::write(const QByteArray &data)
{
    if (!m_open)
        return;
    m_written += data;
    m_log << QStringLiteral("write:") + QString::fromLatin1(data);
    if (onWrite)
        onWrite(data);
}

QByteArray FakeSerialPort::readAll()
{
    QByteArray bytes;
    bytes.swap(m_received);
    return bytes;
}

void FakeSerialPort::setDtr(bool on)
{
    if (!m_open)
        return;
    if (m_dtr != on) {
        m_dtr = on;
        m_lines << levels();
    }
    log(on ? QStringLiteral("dtr1") : QStringLiteral("dtr0"));
}

void FakeSerialPort::setRts(bool on)
{
    if (!m_open)
        return;
    if (m_rts != on) {
        m_rts = on;
        m_lines << levels();
    }
    log(on ? QStringLiteral("rts1") : QStringLiteral("rts0"));
}

QString FakeSerialPort::levels() const
{
    return QString::number(int(m_dtr)) + QString::number(int(m_rts));
}

void FakeSerialPort::log(const QString &entry)
{
    m_log << entry;
    if (onLog)
        onLog(entry);
}

void FakeSerialPort::receive(const QByteArray &bytes)
{
    if (!m_open || bytes.isEmpty())
        return;
    m_received += bytes;
    emit dataReceived();
}

void FakeSerialPort::unplug(const QString &reason)
{
    if (!m_open)
        return;
    // Closes before the signal, so a handler already sees a closed port and can open it again.
    close();
    emit failed(reason);
}

} // namespace colvetra
