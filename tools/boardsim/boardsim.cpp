#include "boardsim.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// How an open of the port is seen. A pseudo-terminal carries no DTR or RTS, so the board's
// reset pulse cannot reach us; the open itself stands for the restart. The simulator keeps
// only the master side and never holds the slave open after start(). While no process holds
// the slave, Linux flags the master as "other side closed": poll() reports POLLHUP and read()
// fails with EIO. The moment a process opens the slave (QSerialPort does a single open() with
// O_NOCTTY | O_NONBLOCK, then sets its termios and modem lines), POLLHUP clears; it comes back
// when the last holder closes it. A 10 ms poll of the master therefore sees each open and
// close. An open and close both shorter than one poll is missed, unless it sent bytes, which
// still show it; nothing the program does is that short (its reset pulse alone holds the port
// for 50 ms). The boot delay lets the program finish opening, empty its queues and pulse the
// lines before the first boot byte, as a real board starts only after the pulse.

namespace colvetra {

namespace {

constexpr int kWatchMs = 10;
constexpr int kRetryMs = 10; // the program is not reading and the pseudo-terminal is full
// From the last byte before a hang-up to the hang-up: a hang-up discards what the program
// has not read yet, and the bytes sent before an unplug are meant to arrive.
constexpr int kHangUpGraceMs = 100;

} // namespace

BoardSim::BoardSim(const BoardSimOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_random(options.seed)
{
    m_board.record = m_options.record.isEmpty() ? defaultRecord() : m_options.record;
    m_board.answers = m_options.answers;
    m_board.lowerCaseAck = m_options.lowerCaseAck;
    m_board.ackInBoot = m_options.ackInBoot;
    m_board.recordLine = m_options.recordLine;
    // A record it ignores is not stored, damaged or not.
    m_board.store = m_options.ignoresRecord   ? BoardCore::Store::Ignore
                    : m_options.damagesRecord ? BoardCore::Store::Damage
                                              : BoardCore::Store::Keep;
    m_board.send = [this](const QByteArray &bytes) { send(bytes); };
    m_board.requested = [this] {
        ++m_log.requests;
        emit requestReceived();
    };
    m_board.taken = [this](const QByteArray &record, bool stored) {
        m_log.records << record;
        emit recordReceived(record, stored);
    };
    m_watch.setInterval(kWatchMs);
    connect(&m_watch, &QTimer::timeout, this, &BoardSim::poll);
    m_bootTimer.setSingleShot(true);
    m_bootTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_bootTimer, &QTimer::timeout, this, &BoardSim::boot);
    m_chunkTimer.setSingleShot(true);
    m_chunkTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_chunkTimer, &QTimer::timeout, this, &BoardSim::flush);
}

BoardSim::~BoardSim()
{
    if (m_master >= 0)
        ::close(m_master);
}

bool BoardSim::start()
{
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, nullptr) != 0) {
        m_error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_master = -1;
        return false;
    }
    // Raw, so the slave's line discipline neither echoes the boot lines back to us nor
    // rewrites line breaks, also for a client that does not set its own termios.
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    char name[128] = {};
    if (::ttyname_r(slave, name, sizeof name) != 0) {
        m_error = QStringLiteral("ttyname: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(slave);
        ::close(m_master);
        m_master = -1;
        return false;
    }
    m_path = QString::fromLocal8Bit(name);
    ::close(slave); // from now on an open of the slave is the program's
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_watch.start();
    return true;
}

QByteArray BoardSim::bootOutput() const
{
    return m_board.bootOutput();
}

QByteArray BoardSim::noiseLine()
{
    // Printable text that is never as long as a record.
    std::uniform_int_distribution<int> length(8, 40);
    std::uniform_int_distribution<int> character(0x21, 0x7e);
    QByteArray line;
    for (int n = length(m_random); n > 0; --n)
        line += char(character(m_random));
    return line;
}

void BoardSim::boot()
{
    if (!m_portOpen || m_hangingUp)
        return;
    QByteArray out;
    std::uniform_int_distribution<int> byte(0, 255);
    while (out.size() < m_options.noiseBytes) {
        const char c = char(byte(m_random));
        if (c != '\r' && c != '\n')
            out += c;
    }
    QList<QByteArray> noise;
    for (int i = 0; i < m_options.noiseLines; ++i)
        noise << noiseLine();
    out += m_board.bootOutput(noise);
    m_board.start();
    m_bootLeft = out.size();
    send(out);
}

void BoardSim::send(const QByteArray &bytes)
{
    if (m_hangingUp)
        return;
    m_pending += bytes;
    if (!m_chunkTimer.isActive())
        flush();
}

void BoardSim::flush()
{
    if (!m_portOpen || m_hangingUp || m_master < 0 || m_pending.isEmpty())
        return;
    qsizetype n = m_pending.size();
    if (m_options.chunkSize > 0)
        n = qMin<qsizetype>(n, m_options.chunkSize);
    const bool hangUpDue = m_options.hangUpAfter >= 0 && m_bootLeft > 0;
    if (hangUpDue)
        n = qMin<qsizetype>(n, m_options.hangUpAfter - m_bootSent);
    qsizetype written = 0;
    if (n > 0) {
        const ssize_t w = ::write(m_master, m_pending.constData(), size_t(n));
        if (w < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            qWarning("boardsim: write: %s", std::strerror(errno));
        written = w > 0 ? w : 0;
    }
    m_pending.remove(0, written);
    const qsizetype boot = qMin(written, m_bootLeft);
    m_bootSent += boot;
    m_bootLeft -= boot;
    if (hangUpDue && m_bootSent >= m_options.hangUpAfter) {
        m_hangingUp = true;
        m_pending.clear();
        QTimer::singleShot(kHangUpGraceMs, this, &BoardSim::hangUp);
        return;
    }
    if (boot > 0 && m_bootLeft == 0)
        emit bootPrinted();
    if (!m_pending.isEmpty())
        m_chunkTimer.start(written < n || m_options.chunkDelayMs <= 0 ? kRetryMs
                                                                      : m_options.chunkDelayMs);
}

void BoardSim::hangUp()
{
    // Closing the master is what an unplugged adapter looks like to the program: its open
    // descriptor hangs up and the device path disappears.
    m_watch.stop();
    m_bootTimer.stop();
    m_chunkTimer.stop();
    m_pending.clear();
    ::close(m_master);
    m_master = -1;
    m_portOpen = false;
    m_hungUp = true;
    emit hungUp();
}

void BoardSim::poll()
{
    if (m_master < 0)
        return;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    QByteArray data;
    if (p.revents & POLLIN) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                data.append(buf, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // EAGAIN: all read; EIO: no one holds the slave any more
        }
    }
    const bool held = !(p.revents & POLLHUP);
    // Bytes with the hang-up flag come from an open that was already over.
    if (!m_portOpen && (held || !data.isEmpty()))
        onOpened();
    if (!data.isEmpty())
        onBytes(data);
    if (m_portOpen && !held)
        onClosed();
}

void BoardSim::onOpened()
{
    m_portOpen = true;
    ++m_log.opens;
    m_board.cancelRecord();
    m_pending.clear();
    m_bootLeft = 0;
    m_bootSent = 0;
    m_chunkTimer.stop();
    emit portOpened();
    m_bootTimer.start(qMax(0, m_options.bootDelayMs));
}

void BoardSim::onClosed()
{
    // Whatever the board still prints goes nowhere; a half-received record is lost.
    m_portOpen = false;
    m_bootTimer.stop();
    m_chunkTimer.stop();
    m_pending.clear();
    m_bootLeft = 0;
    m_board.cancelRecord();
    emit portClosed();
}

void BoardSim::onBytes(const QByteArray &bytes)
{
    m_log.bytes += bytes;
    emit received(bytes);
    m_board.receive(bytes);
}

} // namespace colvetra
