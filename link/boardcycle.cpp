#include "boardcycle.h"

#include "consolebuffer.h"
#include "record.h"
#include "serialport.h"

namespace colvetra {

namespace {
// The board's boot output is only searched once there is more than this much of it.
constexpr qsizetype kMinBootLength = 50;
// The board prints its record among its second to fifth boot lines.
constexpr int kFirstRow = 1;
constexpr int kLastRow = 4;

// Leading and trailing blanks and control characters (codes up to 32) removed.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

BoardCycle::BoardCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
                       QObject *parent)
    : QObject(parent), m_port(port), m_console(console), m_timing(timing),
      m_received(new ConsoleBuffer(this))
{
    connect(m_port, &SerialPort::opened, this, &BoardCycle::onOpened);
}

BoardCycle::~BoardCycle() = default;

void BoardCycle::receive(const QByteArray &bytes)
{
    if (m_listening)
        m_received->append(bytes);
}

void BoardCycle::openPort(const QString &device, std::function<void()> then)
{
    m_whenOpen = nullptr;
    clearReceived();
    m_port->setDevice(device);
    m_listening = true;
    try {
        m_port->open();
    } catch (...) {
        m_listening = m_running;
        throw; // the caller's state is as it was
    }
    if (m_port->isOpen()) {
        lowerLines();
        then();
        return;
    }
    m_whenOpen = std::move(then);
}

void BoardCycle::onOpened()
{
    if (!m_whenOpen)
        return;
    const std::function<void()> then = std::move(m_whenOpen);
    m_whenOpen = nullptr;
    lowerLines();
    then();
}

// Each system leaves the lines its own way after an open: Linux raises both, Qt on Windows
// lowers RTS and leaves DTR as the driver had it. Both go down here, so the reset pulse that
// follows raises them from the same state everywhere and the board sees it whole. A device
// without the lines (a pseudo-terminal) ignores this.
void BoardCycle::lowerLines()
{
    m_port->setDtr(false);
    m_port->setRts(false);
}

QString BoardCycle::recordAmongBootLines() const
{
    QString found;
    if (m_received->length() <= kMinBootLength)
        return found;
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        if (!m_received->rowExists(row))
            continue;
        const QString line = m_received->row(row);
        if (line.size() == record::kLength)
            found = trimBlanks(line);
    }
    return found;
}

void BoardCycle::clearReceived()
{
    m_received->clear();
}

void BoardCycle::setRunning(bool running)
{
    if (!running) {
        m_whenOpen = nullptr;
        m_listening = false;
    }
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged(running);
}

} // namespace colvetra
