/*
 * Opens a terminal device in raw, non-blocking mode and collects what arrives on it. After open()
 * a socket notifier calls readReady(), so bytes are taken in only while the event loop runs. The
 * bytes, their times and the hang-up flag survive close() and are reset by the next open(), even
 * one that fails.
 */
#include "ptyclient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PtyClient::~PtyClient()
{
    close();
}

bool PtyClient::open(const QString &path)
{
    close();
    m_received.clear();
    m_arrivals.clear();
    m_hungUp = false;
    // O_NOCTTY: a test run without a terminal must not make the device its controlling one.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_clock.start();
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_fd, TCSANOW, &tio);
    ::tcflush(m_fd, TCIOFLUSH);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PtyClient::readReady);
    return true;
}

void PtyClient::close()
{
    // The notifier must go before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool PtyClient::write(const QByteArray &bytes)
{
    // A partial write counts as a failure; nothing is retried.
    return m_fd >= 0 && ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

void PtyClient::readReady()
{
    char buf[4096];
    for (;;) {
        // Reads until the queue is empty, when the non-blocking read fails and the loop returns.
        // Each successful read adds one time, however many bytes it brought.
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            m_received.append(buf, n);
            m_arrivals << m_clock.elapsed();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EIO) {
            // The device is gone: stop watching, or the notifier would fire without end.
            m_hungUp = true;
            m_notifier->setEnabled(false);
        }
        return;
    }
}
