#include "delayproxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Bytes from one socket reach the other delayMs later; so does the end of the connection.
void relay(QTcpSocket *from, QTcpSocket *to, int delayMs)
{
    QPointer<QTcpSocket> target(to);
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, target, delayMs] {
        const QByteArray bytes = from->readAll();
        QTimer::singleShot(delayMs, target, [target, bytes] {
            if (target)
                target->write(bytes);
        });
    });
    QObject::connect(from, &QTcpSocket::disconnected, to, [target, delayMs] {
        QTimer::singleShot(delayMs, target, [target] {
            if (target)
                target->disconnectFromHost();
        });
    });
}

} // namespace

DelayProxy::DelayProxy(QObject *parent) : QObject(parent), m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DelayProxy::onNewConnection);
}

bool DelayProxy::listen(quint16 targetPort, int delayMs)
{
    m_target = targetPort;
    m_delayMs = delayMs;
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void DelayProxy::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        ++m_connections;
        auto *server = new QTcpSocket(client);
        // Writes before the far side answers wait in the socket's buffer.
        relay(client, server, m_delayMs);
        relay(server, client, m_delayMs);
        connect(client, &QTcpSocket::disconnected, client, [client, this] {
            QTimer::singleShot(m_delayMs * 2 + 100, client, &QObject::deleteLater);
        });
        server->connectToHost(QHostAddress::LocalHost, m_target);
    }
}
