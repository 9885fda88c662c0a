#pragma once

#include "remoteoptions.h"
#include "serialport.h"
#include "telnetcodec.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslError>
#include <QTimer>
#include <optional>

class QHostInfo;
class QSslSocket;

namespace colvetra {

// SerialPort on a serial port that a server (ser2net) shares over the network with RFC 2217:
// telnet with the COM-PORT-OPTION, which carries the speed, 8N1 and the DTR and RTS lines.
// The device is an address, "rfc2217://HOST:PORT" (plain) or "rfc2217s://HOST:PORT" (TLS,
// the server's certificate checked against the system's authorities and the CA file of the
// port's options, a client certificate presented when one is set).
//
// open() only starts: the name look-up, the connection, TLS and the option negotiation run on
// the event loop, bounded by kOpenTimeoutMs in all; then opened() or failed(). Plain
// connections to anything but this machine are refused unless the port's options allow them.
class RemoteSerialPort : public SerialPort {
    Q_OBJECT
public:
    static constexpr int kOpenTimeoutMs = 10000;
    // How long a connected server may take to answer the COM-PORT-OPTION before the port
    // counts as open without it (no speed, no lines: as on a pseudo-terminal).
    static constexpr int kNegotiationGraceMs = 3000;
    // How long the client waits for the server to speak first before it greets it.
    static constexpr int kGreetingWaitMs = 300;
    // How long a closed connection may take to end before the socket is dropped anyway.
    static constexpr int kCloseWaitMs = 2000;
    // The least time between the end of one connection and the next.
    static constexpr int kReopenGapMs = 100;
    // The most that may wait unsent in the connection: a server that stops reading while it
    // keeps asking for answers ends the connection rather than fill the memory.
    static constexpr qint64 kMaxUnsent = 64 * 1024;
    // The most kept of what arrives before the port counts as open: the board's boot lines
    // are in the first bytes; the rest is dropped.
    static constexpr qsizetype kMaxEarlyBytes = 64 * 1024;
    // The most the socket holds of what arrived and was not read yet.
    static constexpr qint64 kReadChunk = 16 * 1024;

    struct Address {
        bool tls = false;
        QString host; // without IPv6 brackets
        quint16 port = 0;
        QString text() const; // as the user sees it
    };
    // Whether the device names a network address (it may still be malformed).
    static bool isAddress(const QString &device);
    static std::optional<Address> parseAddress(const QString &device);
    // "localhost" or a loopback IP address: plain connections there never leave the machine.
    static bool isLoopbackHost(const QString &host);
    // A plain address beyond this machine: opening it needs the operator's leave.
    static bool needsPlainConsent(const QString &device);

    // Why TLS refused the server's certificate, and what a socket error means, in Portuguese:
    // Qt's own texts are English and often say no more than "Unknown error".
    static QString certificateReason(const QSslError &error, const QString &host);
    static QString socketCause(QAbstractSocket::SocketError error);

    explicit RemoteSerialPort(qint32 baudRate, QObject *parent = nullptr);
    ~RemoteSerialPort() override;

    void open() override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &data) override;
    QByteArray readAll() override;
    void setDtr(bool on) override;
    void setRts(bool on) override;

    // How this port connects (CA file, client certificate, plain addresses allowed); read at
    // each open. None by default: TLS against the system's authorities, plain only here.
    void setRemoteOptions(const RemoteOptions &options) override { m_options = options; }
    const RemoteOptions &options() const { return m_options; }

    // Whether the server took the COM-PORT-OPTION (speed and lines are carried).
    bool carriesControls() const;
    // The bound of the whole open; object name "remoteOpen".
    QTimer *openClock() { return &m_openClock; }
    // The open bound ran out: an open still under way fails.
    void remoteOpenTimer();
    // The server did not answer the COM-PORT-OPTION in time (object name
    // "remoteNegotiation"): the port counts as open without speed or lines.
    void remoteNegotiationTimer();

private:
    // Settled: the negotiation is over and opened() waits for the event loop.
    enum class Phase { Closed, LookingUp, Connecting, Negotiating, Settled, Open };

    void lookedUp(const QHostInfo &info);
    void resolved(const QList<QHostAddress> &addresses);
    void connectNext();
    void onConnected();
    void onEncrypted();
    void onReadyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError> &errors);
    void finishNegotiation();
    void failOpen(const QString &cause);
    void failCertificate();
    void failLink(const QString &cause);
    void failWith(const QString &text);
    void serverClosed();
    void greet();
    void scheduleRead();
    void readSocket();
    void becomeOpen();
    void failUnsent();
    enum class Timing { Now, Queued };
    void send(const QByteArray &bytes, Timing timing = Timing::Now);
    bool overfull() const;
    QString handshakeHint() const;
    void releaseSocket(bool graceful);
    QString openHead() const;

    qint32 m_baudRate;
    RemoteOptions m_options;
    Address m_address;
    Phase m_phase = Phase::Closed;
    int m_lookupId = -1;
    int m_literalOpens = 0; // opens of an address given as digits, so a late one is ignored
    QList<QHostAddress> m_candidates; // addresses the name resolved to, not yet tried
    QPointer<QSslSocket> m_socket;
    QPointer<QSslSocket> m_closing; // the previous connection, still ending
    TelnetCodec m_codec;
    QByteArray m_in;
    QByteArray m_head;            // the connection's first output
    bool m_greeted = false;       // the greeting went out
    bool m_reading = false;       // inside readSocket()
    bool m_flushing = false;      // inside a flush of the socket
    bool m_readScheduled = false; // a readSocket() waits on the event loop
    qint64 m_droppedEarly = 0;    // bytes dropped before the port counted as open
    QString m_certificateProblem; // what TLS found wrong with the server's certificate
    bool m_dtr = false;
    bool m_rts = false;
    QElapsedTimer m_sinceClosed; // since the last connection ended
    QTimer m_openClock;
    QTimer m_graceClock;
};

} // namespace colvetra
