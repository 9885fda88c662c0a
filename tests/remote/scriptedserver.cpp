/*
 * Plays a scripted server on a thread of its own, over TLS when the script names a certificate.
 * begin() starts the thread and blocks until run() has a port or has failed. In run(), take picks
 * up a pending connection and the begin lambda plays the script on it: a first block, then
 * optionally a flood, a late block and a drop. The lambdas share the socket variable, and while it
 * is set no further connection is taken.
 */
#include "scriptedserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <functional>

namespace {
// What the server lets wait in its own socket before it sends more of the flood.
constexpr qint64 kQueued = 256 * 1024;
} // namespace

ScriptedServer::ScriptedServer(const Script &script) : m_script(script) {}

ScriptedServer::~ScriptedServer()
{
    quit();
    wait();
}

bool ScriptedServer::begin()
{
    start();
    // run() releases this on failure as well, so the caller cannot hang; the port then is still 0.
    m_listening.acquire();
    return m_port != 0;
}

void ScriptedServer::run()
{
    // The servers and timers are locals of run() so that they belong to this thread and its event
    // loop.
    const bool tls = !m_script.certFile.isEmpty();
    QSslServer sslServer;
    QTcpServer plainServer;
    QTcpServer *server = tls ? &sslServer : &plainServer;
    if (tls) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(m_script.certFile));
        QFile keyFile(m_script.keyFile);
        keyFile.open(QIODevice::ReadOnly);
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        sslServer.setSslConfiguration(configuration);
    }
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        m_listening.release();
        return;
    }
    m_port = server->serverPort();
    m_listening.release();

    QTcpSocket *socket = nullptr;
    QElapsedTimer since;
    QTimer flood;
    flood.setInterval(0);
    // Declared ahead of its body because begin and take call each other.
    std::function<void()> take;
    const auto begin = [&] {
        m_connected = true;
        ++m_connections;
        since.start();
        if (!m_script.reads)
            socket->setReadBufferSize(1); // what the client sends stays in the kernel
        m_sent += socket->write(m_script.first);
        if (!m_script.repeat.isEmpty() && m_script.floodMs > 0)
            flood.start();
        if (!m_script.later.isEmpty()) {
            QTimer::singleShot(m_script.laterMs, socket, [&] {
                if (socket->state() == QAbstractSocket::ConnectedState)
                    m_sent += socket->write(m_script.later);
            });
        }
        // A negative value means no drop; 0 drops on the next turn of the event loop. With a drop
        // at 200 ms and the late block set for 500, deleting the socket cancels the late block.
        if (m_script.dropAfterMs >= 0) {
            QTimer::singleShot(m_script.dropAfterMs, socket, [&] {
                flood.stop();
                socket->abort();
                socket->deleteLater();
                socket = nullptr;
                m_connected = false;
                take(); // one that came meanwhile
            });
        }
    };
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (since.elapsed() > m_script.floodMs ||
            socket->state() != QAbstractSocket::ConnectedState) {
            flood.stop();
            return;
        }
        // Under TLS, bytes already encrypted but not yet sent are counted apart from the plain
        // ones. The limit is checked before the write, so the queue can pass it by up to one
        // repeat block.
        const qint64 waiting =
            socket->bytesToWrite() +
            (tls ? static_cast<QSslSocket *>(socket)->encryptedBytesToWrite() : 0);
        if (waiting < kQueued)
            m_sent += socket->write(m_script.repeat);
    });
    take = [&] {
        if (socket || !server->hasPendingConnections())
            return; // one connection at a time
        socket = server->nextPendingConnection();
        if (m_script.reads) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [s = socket] { s->readAll(); });
        }
        if (tls) {
            // The script starts only after the handshake, whether that is already over or still to
            // finish.
            auto *ssl = static_cast<QSslSocket *>(socket);
            if (ssl->isEncrypted())
                begin();
            else
                QObject::connect(ssl, &QSslSocket::encrypted, ssl, begin);
        } else {
            begin();
        }
    };
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, take);
    exec();
    // The socket goes before the locals its lambdas refer to; it is null if none is held.
    delete socket;
}
