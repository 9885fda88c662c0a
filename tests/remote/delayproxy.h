#pragma once

// A TCP relay on loopback that holds every byte for a fixed time in each direction, as the
// network to a distant site does (the machines have no netem). The end of each direction is
// relayed on its own, with the same delay and after the bytes before it (a half-close, as
// TCP does), so a client that waits for the server to close sees the server's close, not
// the relay's. POSIX sockets: Qt's close both directions at once.

#include <QObject>
#include <memory>
#include <vector>

class DelayRelay;

class DelayProxy : public QObject {
    Q_OBJECT
public:
    explicit DelayProxy(QObject *parent = nullptr);
    ~DelayProxy() override;

    // Listens on a free port of 127.0.0.1 and relays to 127.0.0.1:targetPort.
    bool listen(quint16 targetPort, int delayMs);
    // Relays the connections that come from now on to another port: the site's server
    // replaced behind the same address.
    void setTarget(quint16 targetPort) { m_target = targetPort; }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    void accept();

    int m_listener = -1;
    quint16 m_port = 0;
    quint16 m_target = 0;
    int m_delayMs = 0;
    int m_connections = 0;
    std::vector<std::unique_ptr<DelayRelay>> m_relays;
};
