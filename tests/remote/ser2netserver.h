#pragma once

// ser2net, the serial-to-network server sites use, started by a test on loopback only: one
// RFC 2217 accepter (plain or TLS) in front of one device, from a configuration file written
// to a private folder. The real program, so the remote port is tried against what it will
// meet at a site.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2NetServer : public QObject {
    Q_OBJECT
public:
    struct Tls {
        QString certFile;
        QString keyFile;
        QString clientCaFile; // when set, clients must present a certificate it signed
    };

    using QObject::QObject;
    ~Ser2NetServer() override;

    // Serves the device at 9600 8N1 on a free port of 127.0.0.1; true once it listens.
    bool start(const QString &devicePath);
    bool startTls(const QString &devicePath, const Tls &tls);
    // The server vanishes at once (SIGKILL), its connections cut, as a site losing power.
    void kill();

    quint16 port() const { return m_port; }
    // "rfc2217://127.0.0.1:PORT" or "rfc2217s://127.0.0.1:PORT".
    QString address() const;
    // Why start() failed, with what ser2net printed.
    QString errorString() const { return m_error; }

    // A free TCP port on 127.0.0.1 (nothing listens there once this returns).
    static quint16 freePort();
    // Whether something listens on 127.0.0.1:port, seen in /proc/net/tcp without connecting
    // (a connection would open the device).
    static bool isListening(quint16 port);

private:
    bool launch(const QString &devicePath, const QString &accepterHead);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_error;
};
