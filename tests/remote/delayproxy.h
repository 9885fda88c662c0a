#pragma once

// A TCP relay on loopback that holds every byte for a fixed time in each direction, as the
// network to a distant site does (the machines have no netem). Connections end through it
// with the same delay, after the bytes before them.

#include <QObject>
#include <QTcpServer>

class DelayProxy : public QObject {
    Q_OBJECT
public:
    explicit DelayProxy(QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1 and relays to 127.0.0.1:targetPort.
    bool listen(quint16 targetPort, int delayMs);
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }

private:
    void onNewConnection();

    QTcpServer m_server;
    quint16 m_target = 0;
    int m_delayMs = 0;
    int m_connections = 0;
};
