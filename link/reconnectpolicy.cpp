#include "reconnectpolicy.h"

#include "remoteserialport.h"

#include <QTimer>

namespace colvetra {

namespace {

constexpr int kRetryMs = 1000;
constexpr int kLongestRemoteRetryMs = 30000;
// A server that takes the connection and drops it soon after is no better than one that
// refuses it: a connection counts as working once it has lived this long (or brought the
// board's output), and only then does the next loss wait a second again.
constexpr int kSettledMs = 10000;

} // namespace

ReconnectPolicy::ReconnectPolicy(QObject *parent)
    : QObject(parent), m_retryTimer(new QTimer(this)), m_settleTimer(new QTimer(this))
{
    m_retryTimer->setObjectName(QStringLiteral("debugRetry"));
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &ReconnectPolicy::retryDue);
    m_settleTimer->setObjectName(QStringLiteral("debugSettle"));
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettledMs);
    connect(m_settleTimer, &QTimer::timeout, this, &ReconnectPolicy::settled);
}

void ReconnectPolicy::restart()
{
    m_retryTimer->stop();
    m_delayMs = 0;
    m_refusalTold.clear();
}

void ReconnectPolicy::connectionOpened()
{
    m_settleTimer->start();
}

void ReconnectPolicy::connectionClosed()
{
    m_settleTimer->stop();
}

void ReconnectPolicy::settled()
{
    m_settleTimer->stop();
    m_delayMs = 0;
}

void ReconnectPolicy::schedule(const QString &device, bool backOff)
{
    // A device is looked for every second; a server is not pressed that often.
    if (m_delayMs == 0 || !RemoteSerialPort::isAddress(device))
        m_delayMs = kRetryMs;
    else if (backOff)
        m_delayMs = qMin(m_delayMs * 2, kLongestRemoteRetryMs);
    m_retryTimer->start(m_delayMs);
}

void ReconnectPolicy::stop()
{
    m_retryTimer->stop();
}

void ReconnectPolicy::reconnected()
{
    m_retryTimer->stop();
    m_refusalTold.clear(); // trusted now: a refusal later is news again
}

bool ReconnectPolicy::isNewRefusal(const QString &text)
{
    if (text == m_refusalTold)
        return false;
    m_refusalTold = text;
    return true;
}

} // namespace colvetra
