/*
 * Accepts TCP clients on loopback, connects to the target port for each and passes bytes both ways
 * after a delay. The listener's notifier calls accept(), which hands both descriptors to a
 * DelayRelay; its two Direction objects read one socket each, queue what came with a due time and
 * write it to the other socket when a timer fires. It all runs on the event loop of the proxy's
 * thread, so there are no locks, and nothing moves while that loop is blocked.
 */
#include "delayproxy.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <deque>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int loopbackSocket()
{
    // Close-on-exec keeps the descriptor out of programs started meanwhile, where a copy would
    // hold the connection open after the relay closed its own.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// One direction: what is read from one socket is written to the other delayMs later, in
// order; the end of the input becomes a shutdown of the output's writing half.
class Direction : public QObject {
public:
    Direction(int from, int to, int delayMs, QObject *parent)
        : QObject(parent), m_from(from), m_to(to), m_delayMs(delayMs),
          m_notifier(from, QSocketNotifier::Read, this), m_timer(this)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_notifier, &QSocketNotifier::activated, this, &Direction::readable);
        connect(&m_timer, &QTimer::timeout, this, &Direction::deliver);
    }
    bool ended() const { return m_ended; }

private:
    struct Item {
        QDeadlineTimer due;
        QByteArray bytes; // empty: the end
    };

    void readable()
    {
        char buffer[65536];
        const ssize_t n = ::read(m_from, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0) {
            schedule(QByteArray(buffer, int(n)));
            return;
        }
        // A socket at its end stays readable, so the notifier would fire without pause. Read
        // errors other than the two above end the direction the same way.
        m_notifier.setEnabled(false);
        schedule({});
    }

    void schedule(const QByteArray &bytes)
    {
        // The delay is the same for all items, so the front is due first and a running timer is
        // already set for it. With a delay of 100 ms, chunks read at 0 and 30 ms set one timer for
        // 100; deliver() then sends the first and restarts the timer for the 30 ms left.
        m_queue.push_back({QDeadlineTimer(m_delayMs, Qt::PreciseTimer), bytes});
        if (!m_timer.isActive())
            m_timer.start(int(m_queue.front().due.remainingTime()));
    }

    void deliver()
    {
        while (!m_queue.empty() && m_queue.front().due.hasExpired()) {
            const Item item = m_queue.front();
            m_queue.pop_front();
            if (item.bytes.isEmpty()) {
                ::shutdown(m_to, SHUT_WR);
                m_ended = true;
            } else {
                ::send(m_to, item.bytes.constData(), size_t(item.bytes.size()), MSG_NOSIGNAL);
            }
        }
        if (!m_queue.empty())
            m_timer.start(int(qMax<qint64>(0, m_queue.front().due.remainingTime())));
    }

    int m_from;
    int m_to;
    int m_delayMs;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    std::deque<Item> m_queue;
    bool m_ended = false;
};

} // namespace

// A client's connection and the one made for it to the target, both ways.
class DelayRelay : public QObject {
public:
    DelayRelay(int client, int server, int delayMs)
        : m_client(client), m_server(server), m_up(new Direction(client, server, delayMs, this)),
          m_down(new Direction(server, client, delayMs, this))
    {
    }
    ~DelayRelay() override
    {
        // Left to QObject, the children would be deleted after this body, with their notifiers
        // still watching closed descriptors.
        delete m_up;
        delete m_down;
        ::close(m_client);
        ::close(m_server);
    }
    bool finished() const { return m_up->ended() && m_down->ended(); }

private:
    int m_client;
    int m_server;
    Direction *m_up;
    Direction *m_down;
};

DelayProxy::DelayProxy(QObject *parent) : QObject(parent) {}

// Defined here because deleting the relays needs the complete DelayRelay.
DelayProxy::~DelayProxy()
{
    m_relays.clear();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool DelayProxy::listen(quint16 targetPort, int delayMs)
{
    m_target = targetPort;
    m_delayMs = delayMs;
    m_listener = loopbackSocket();
    // Port 0 lets the system choose; getsockname() then writes the chosen port into the same
    // structure. After a failure the descriptor stays in m_listener for the destructor to close.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    auto *notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &DelayProxy::accept);
    return true;
}

void DelayProxy::accept()
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    // Counted before the target is tried, so a client turned away because the target refused
    // counts too.
    ++m_connections;
    // Loopback: the connection is made at once, so a blocking connect is fine here.
    const int server = loopbackSocket();
    const sockaddr_in target = loopback(m_target);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
    ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
    // Relays whose both directions ended are dropped as new ones come.
    m_relays.erase(
        std::remove_if(m_relays.begin(), m_relays.end(),
                       [](const std::unique_ptr<DelayRelay> &r) { return r->finished(); }),
        m_relays.end());
    // The relay now owns both descriptors. Its target and delay are fixed from here on, so a later
    // setTarget() leaves it alone.
    m_relays.push_back(std::make_unique<DelayRelay>(client, server, m_delayMs));
}
