#pragma once

// A hostile or odd telnet server on loopback, on a thread of its own so that it keeps sending
// while the port under test reads on the test's thread. It takes one connection (TLS when a
// certificate is given), sends what the script says and, unless told otherwise, reads and
// drops whatever the client sends. A server that drops each connection (dropAfterMs) takes
// the next one then, and plays the script again.

#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <atomic>

class ScriptedServer : public QThread {
public:
    struct Script {
        QByteArray first;  // sent as soon as the connection is up
        QByteArray repeat; // then sent again and again, for floodMs
        int floodMs = 0;
        QByteArray later; // sent once, laterMs after the connection is up
        int laterMs = 0;
        bool reads = true; // false: never reads what the client sends
        QString certFile;  // TLS when set, with keyFile
        QString keyFile;
        int dropAfterMs = -1; // closes each connection this long after it is up
    };

    explicit ScriptedServer(const Script &script);
    ~ScriptedServer() override; // stops the server and waits for its thread

    // Starts the thread; false when it could not listen.
    bool begin();
    quint16 port() const { return m_port; }
    qint64 bytesSent() const { return m_sent; }
    bool connected() const { return m_connected; }
    int connections() const { return m_connections; }

protected:
    void run() override;

private:
    Script m_script;
    QSemaphore m_listening;
    std::atomic<quint16> m_port{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_connections{0};
};
