#include "remoteserialport.h"

#include "error.h"
#include "remoteoptions.h"

#include <QFile>
#include <QHostInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace colvetra {

namespace {

const QString kPlainScheme = QStringLiteral("rfc2217");
const QString kTlsScheme = QStringLiteral("rfc2217s");
// How much of a connection's first output is kept to tell a refusal from the board's bytes.
constexpr qsizetype kHeadBytes = 128;

QString fingerprintOf(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

// The first bytes of a TLS record (an alert or a handshake, version 3.x): a TLS server
// answering a plain connection.
bool looksLikeTls(const QByteArray &head)
{
    return head.size() >= 2 && (head.at(0) == 0x15 || head.at(0) == 0x16) && head.at(1) == 0x03;
}

QList<QSslCertificate> readCertificates(const QString &path)
{
    // Bounded and without blocking: a FIFO or /dev/zero given as a file must not hang the open.
    try {
        return QSslCertificate::fromData(readPemFile(path), QSsl::Pem);
    } catch (const Error &) {
        return {};
    }
}

QSslKey readKey(const QString &path)
{
    QByteArray pem;
    try {
        pem = readPemFile(path);
    } catch (const Error &) {
        return {};
    }
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

// Whether a PEM private key is an elliptic-curve one: "EC PRIVATE KEY", or a PKCS #8 key whose
// algorithm is id-ecPublicKey (1.2.840.10045.2.1).
bool isEllipticKey(const QString &path)
{
    QByteArray pem;
    try {
        pem = readPemFile(path);
    } catch (const Error &) {
        return false;
    }
    if (pem.contains("-----BEGIN EC PRIVATE KEY-----"))
        return true;
    const QByteArray head = "-----BEGIN PRIVATE KEY-----";
    const qsizetype begin = pem.indexOf(head);
    const qsizetype end = pem.indexOf("-----END PRIVATE KEY-----");
    if (begin < 0 || end < begin)
        return false;
    const QByteArray der =
        QByteArray::fromBase64(pem.mid(begin + head.size(), end - begin - head.size()));
    return der.contains(QByteArray::fromHex("06072a8648ce3d0201"));
}

} // namespace

QString RemoteSerialPort::certificateReason(const QSslError &error, const QString &host)
{
    switch (error.error()) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("ele não foi emitido para %1").arg(host);
    case QSslError::CertificateExpired:
        return QStringLiteral("ele expirou");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("ele ainda não é válido (confira o relógio deste computador)");
    case QSslError::CertificateRevoked:
        return QStringLiteral("ele foi revogado");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("nenhuma autoridade certificadora conhecida o assina");
    case QSslError::InvalidCaCertificate:
        return QStringLiteral("um dos certificados da autoridade certificadora é inválido");
    case QSslError::CertificateSignatureFailed:
    case QSslError::CertificateRejected:
        return QStringLiteral("a assinatura dele não confere");
    case QSslError::InvalidPurpose:
        return QStringLiteral("ele não serve para identificar um servidor");
    case QSslError::PathLengthExceeded:
        return QStringLiteral("a cadeia de certificados é longa demais");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("o servidor não apresentou certificado");
    default:
        // Qt's own text is English and often only "Unknown error": the code at least lets
        // whoever runs the server look it up.
        return QStringLiteral("ele não pôde ser verificado (erro %1)").arg(int(error.error()));
    }
}

QString RemoteSerialPort::socketCause(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("o servidor encerrou a conexão");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("o servidor demorou demais a responder");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("a rede ficou inacessível");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("este computador não permite a conexão (firewall ou permissão)");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("faltam recursos do sistema para a conexão");
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("o proxy da rede não deixou a conexão passar");
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("falha na conexão TLS");
    default:
        return QStringLiteral("erro de rede %1").arg(int(error));
    }
}

QString RemoteSerialPort::Address::text() const
{
    const QString shownHost =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (tls ? kTlsScheme : kPlainScheme) + QStringLiteral("://") + shownHost +
           QLatin1Char(':') + QString::number(port);
}

bool RemoteSerialPort::isAddress(const QString &device)
{
    const QString d = device.trimmed();
    return d.startsWith(kPlainScheme + QStringLiteral("://"), Qt::CaseInsensitive) ||
           d.startsWith(kTlsScheme + QStringLiteral("://"), Qt::CaseInsensitive);
}

std::optional<RemoteSerialPort::Address> RemoteSerialPort::parseAddress(const QString &device)
{
    if (!isAddress(device))
        return std::nullopt;
    const QUrl url(device.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    Address address;
    address.tls = url.scheme().compare(kTlsScheme, Qt::CaseInsensitive) == 0;
    address.host = url.host();
    address.port = quint16(url.port());
    return address;
}

bool RemoteSerialPort::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool RemoteSerialPort::needsPlainConsent(const QString &device)
{
    const std::optional<Address> address = parseAddress(device);
    return address && !address->tls && !isLoopbackHost(address->host);
}

RemoteSerialPort::RemoteSerialPort(qint32 baudRate, QObject *parent)
    : SerialPort(parent), m_baudRate(baudRate), m_openClock(this), m_graceClock(this)
{
    m_openClock.setObjectName(QStringLiteral("remoteOpen"));
    m_openClock.setSingleShot(true);
    m_openClock.setInterval(kOpenTimeoutMs);
    connect(&m_openClock, &QTimer::timeout, this, &RemoteSerialPort::remoteOpenTimer);
    m_graceClock.setObjectName(QStringLiteral("remoteNegotiation"));
    m_graceClock.setSingleShot(true);
    m_graceClock.setInterval(kNegotiationGraceMs);
    connect(&m_graceClock, &QTimer::timeout, this, &RemoteSerialPort::remoteNegotiationTimer);
}

RemoteSerialPort::~RemoteSerialPort()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// English first line, as a local port's (see QtSerialPort::open); the cause is Portuguese.
QString RemoteSerialPort::openHead() const
{
    return QStringLiteral("Could not open device ") + device().trimmed() + QLatin1Char('\n');
}

void RemoteSerialPort::open()
{
    if (m_phase != Phase::Closed)
        return;
    const std::optional<Address> address = parseAddress(device());
    if (!address) {
        throw Error(openHead() +
                    QStringLiteral("Endereço remoto inválido. Use rfc2217://SERVIDOR:PORTA ou "
                                   "rfc2217s://SERVIDOR:PORTA (com TLS)."));
    }
    const RemoteOptions &options = m_options;
    const bool plainAllowed = options.insecure || options.plainAllowed.contains(address->text());
    if (!address->tls && !plainAllowed && !isLoopbackHost(address->host)) {
        throw Error(
            openHead() +
            QStringLiteral("A conexão rfc2217:// não é criptografada e %1 não é este "
                           "computador: a senha DTMF passaria pela rede sem proteção. "
                           "Use rfc2217s:// ou autorize a conexão sem criptografia (na janela, ao "
                           "acrescentar o endereço; na linha de comando, com --insecure).")
                .arg(address->host));
    }

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (address->tls) {
        if (!QSslSocket::supportsSsl()) {
            throw Error(openHead() +
                        QStringLiteral("Este computador não tem suporte a TLS (OpenSSL)."));
        }
        if (!options.caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = readCertificates(options.caFile);
            if (authorities.isEmpty()) {
                throw Error(openHead() + QStringLiteral("O arquivo de autoridades certificadoras "
                                                        "%1 não pôde ser lido (PEM).")
                                             .arg(options.caFile));
            }
            tls.addCaCertificates(authorities);
        }
        if (!options.certFile.isEmpty()) {
            const QString keyFile = options.keyFile.isEmpty() ? options.certFile : options.keyFile;
            // Qt presents only RSA and DSA client keys through Windows' TLS (Schannel).
            if (QSslSocket::activeBackend() == QLatin1String("schannel") &&
                isEllipticKey(keyFile)) {
                throw Error(openHead() +
                            QStringLiteral("A chave do cliente %1 é de curva elíptica (EC), "
                                           "que o TLS do Windows não aceita neste programa. Use "
                                           "um certificado de cliente com chave RSA.")
                                .arg(keyFile));
            }
            const QList<QSslCertificate> own = readCertificates(options.certFile);
            const QSslKey key = readKey(keyFile);
            if (own.isEmpty() || key.isNull()) {
                throw Error(openHead() +
                            QStringLiteral("O certificado do cliente %1 ou a sua chave %2 não "
                                           "pôde ser lido (PEM, sem senha).")
                                .arg(options.certFile, options.keyFile.isEmpty()
                                                           ? options.certFile
                                                           : options.keyFile));
            }
            tls.setLocalCertificateChain(own);
            tls.setPrivateKey(key);
        }
    }

    m_address = *address;
    m_codec = TelnetCodec();
    m_in.clear();
    m_head.clear();
    m_droppedEarly = 0;
    m_candidates.clear();
    m_certificateProblem.clear();
    m_dtr = m_rts = true; // opening raises both lines, as on a local port

    releaseSocket(false);
    m_socket = new QSslSocket(this);
    m_socket->setObjectName(QStringLiteral("remoteSocket"));
    // What one read takes in, and so what its answers queue, stays small: a server that floods
    // waits for us (TCP holds it back) instead of growing this buffer.
    m_socket->setReadBufferSize(kReadChunk);
    m_socket->setSslConfiguration(tls);
    connect(m_socket, &QSslSocket::connected, this, &RemoteSerialPort::onConnected);
    connect(m_socket, &QSslSocket::encrypted, this, &RemoteSerialPort::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &RemoteSerialPort::onReadyRead);
    connect(m_socket, &QSslSocket::errorOccurred, this, &RemoteSerialPort::onSocketError);
    connect(m_socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
            &RemoteSerialPort::onSslErrors);
    connect(m_socket, &QSslSocket::disconnected, this, [this] { serverClosed(); });

    m_phase = Phase::LookingUp;
    m_openClock.start();
    const QHostAddress literal(m_address.host);
    if (!literal.isNull()) {
        // Qt would look the address up in reverse, which a site without DNS for it answers
        // only after the resolver's time-out. Connected from the event loop, as a name is.
        QTimer::singleShot(0, this, [this, literal, id = ++m_literalOpens] {
            if (m_phase == Phase::LookingUp && id == m_literalOpens)
                resolved({literal});
        });
        return;
    }
    // The look-up runs on Qt's own threads; the answer comes back on the event loop.
    m_lookupId = QHostInfo::lookupHost(m_address.host, this, &RemoteSerialPort::lookedUp);
}

void RemoteSerialPort::lookedUp(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return; // an earlier open's answer
    m_lookupId = -1;
    if (m_phase != Phase::LookingUp)
        return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        failOpen(QStringLiteral("O nome %1 não foi encontrado. Verifique o endereço e a conexão "
                                "com a rede.")
                     .arg(m_address.host));
        return;
    }
    resolved(info.addresses());
}

void RemoteSerialPort::resolved(const QList<QHostAddress> &addresses)
{
    const RemoteOptions &options = m_options;
    const bool plainAllowed = options.insecure || options.plainAllowed.contains(m_address.text());
    m_candidates = addresses;
    if (!m_address.tls && !plainAllowed) {
        // A name such as "localhost" must really mean this machine.
        for (const QHostAddress &address : std::as_const(m_candidates)) {
            if (!address.isLoopback()) {
                failOpen(QStringLiteral("%1 não é este computador (%2) e a conexão rfc2217:// não "
                                        "é criptografada. Use rfc2217s:// ou autorize a conexão "
                                        "sem criptografia (na janela, ao acrescentar o endereço; "
                                        "na linha de comando, com --insecure).")
                             .arg(m_address.host, address.toString()));
                return;
            }
        }
    }
    m_phase = Phase::Connecting;
    connectNext();
}

void RemoteSerialPort::connectNext()
{
    if (m_closing) {
        // The previous connection of this port is still ending; the server would refuse us.
        connect(
            m_closing, &QObject::destroyed, this,
            [this] {
                if (m_phase == Phase::Connecting && m_socket &&
                    m_socket->state() == QAbstractSocket::UnconnectedState)
                    connectNext();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // The device stays closed a moment between two connections, as between two local opens,
    // so the board sees it let go.
    if (m_sinceClosed.isValid() && m_sinceClosed.elapsed() < kReopenGapMs) {
        QTimer::singleShot(kReopenGapMs - int(m_sinceClosed.elapsed()), this, [this] {
            if (m_phase == Phase::Connecting && m_socket &&
                m_socket->state() == QAbstractSocket::UnconnectedState)
                connectNext();
        });
        return;
    }
    const QHostAddress address = m_candidates.takeFirst();
    if (m_address.tls) {
        // The certificate is checked against the name as the user typed it.
        m_socket->connectToHostEncrypted(address.toString(), m_address.port, m_address.host);
    } else {
        m_socket->connectToHost(address, m_address.port);
    }
}

void RemoteSerialPort::onConnected()
{
    // The reset pulse is two small writes 50 ms apart: Nagle would hold the second one back
    // until the first is acknowledged, a round trip later.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_address.tls)
        onEncrypted();
}

void RemoteSerialPort::onEncrypted()
{
    if (m_phase != Phase::Connecting)
        return;
    m_phase = Phase::Negotiating;
    m_greeted = false;
    m_graceClock.start();
    // ser2net speaks first. Our greeting waits for its first bytes: a server that refuses the
    // connection ("Port already in use") closes it at once, and bytes of ours it never read
    // would make that close a reset, which takes its message with it. A server that waits
    // for the client is greeted a moment later.
    QTimer::singleShot(kGreetingWaitMs, m_socket, [this] { greet(); });
    onReadyRead(); // bytes may have come with the handshake
}

void RemoteSerialPort::greet()
{
    if (m_greeted || m_phase != Phase::Negotiating)
        return;
    m_greeted = true;
    send(m_codec.greeting());
}

// A TLS socket emits readyRead again from inside a flush, ours or one that a signal of ours
// leads to (the reset pulse on opened()): a nested read would answer the server from inside
// that flush, which flushes again, as deep as the server keeps talking. Those bytes are read
// on the next turn of the event loop instead.
void RemoteSerialPort::onReadyRead()
{
    if (m_reading || m_flushing) {
        scheduleRead();
        return;
    }
    readSocket();
}

void RemoteSerialPort::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_readScheduled = false;
        onReadyRead();
    });
}

void RemoteSerialPort::readSocket()
{
    if (!m_socket || m_phase == Phase::Closed || m_phase == Phase::LookingUp ||
        m_phase == Phase::Connecting)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    // Nothing in here emits a signal of ours or flushes: the replies go out from the event
    // loop, and a failure is told once the read is over.
    m_reading = true;
    QByteArray out;
    if (!m_greeted) {
        // Before the answers, so the server's requests answer ours.
        m_greeted = true;
        out = m_codec.greeting();
    }
    const QByteArray data = m_codec.decode(bytes);
    out += m_codec.takeReplies();
    if (m_head.size() < kHeadBytes)
        m_head.append(data.left(kHeadBytes - m_head.size()));
    if (m_phase == Phase::Open) {
        m_in.append(data);
    } else {
        // Output before the port counts as open is the board starting up as the server
        // opened its device: kept, as it belongs to this connection, up to a bound.
        const qsizetype room = qMax<qsizetype>(0, kMaxEarlyBytes - m_in.size());
        m_in.append(data.left(room));
        m_droppedEarly += qMax<qsizetype>(0, data.size() - room);
    }
    send(out, Timing::Queued);
    m_reading = false;

    if (overfull()) {
        failUnsent();
        return;
    }
    if (m_codec.broken()) {
        const QString cause = QStringLiteral("o servidor enviou um comando telnet longo demais "
                                             "(mais de %1 bytes)")
                                  .arg(TelnetCodec::kMaxSubnegotiation);
        if (m_phase == Phase::Open)
            failLink(cause);
        else
            failOpen(
                QStringLiteral("A conexão com %1 foi encerrada: %2.").arg(m_address.text(), cause));
        return;
    }
    if (m_phase == Phase::Negotiating && m_codec.comPort() != TelnetCodec::ComPort::Pending) {
        finishNegotiation();
        return;
    }
    if (m_phase == Phase::Open && !data.isEmpty())
        emit dataReceived();
}

void RemoteSerialPort::remoteNegotiationTimer()
{
    finishNegotiation();
}

void RemoteSerialPort::finishNegotiation()
{
    if (m_phase != Phase::Negotiating)
        return;
    m_graceClock.stop();
    m_openClock.stop();
    if (m_codec.comPort() == TelnetCodec::ComPort::Accepted) {
        QByteArray settings = TelnetCodec::setBaudRate(quint32(m_baudRate));
        settings += TelnetCodec::comPortCommand(TelnetCodec::SetDataSize, QByteArray(1, 8));
        settings += TelnetCodec::comPortCommand(TelnetCodec::SetParity,
                                                QByteArray(1, TelnetCodec::ParityNone));
        settings += TelnetCodec::comPortCommand(TelnetCodec::SetStopSize,
                                                QByteArray(1, TelnetCodec::StopSizeOne));
        settings += TelnetCodec::setControl(TelnetCodec::ControlNoFlow);
        settings += TelnetCodec::comPortCommand(TelnetCodec::PurgeData,
                                                QByteArray(1, TelnetCodec::PurgeBoth));
        settings +=
            TelnetCodec::setControl(m_dtr ? TelnetCodec::ControlDtrOn : TelnetCodec::ControlDtrOff);
        settings +=
            TelnetCodec::setControl(m_rts ? TelnetCodec::ControlRtsOn : TelnetCodec::ControlRtsOff);
        send(settings, Timing::Queued);
        if (overfull()) {
            failUnsent();
            return;
        }
    }
    // opened() starts the reset pulse, whose writes flush the socket: from the event loop,
    // never from inside the socket's own signal.
    m_phase = Phase::Settled;
    QTimer::singleShot(0, this, [this, socket = m_socket] {
        if (m_phase == Phase::Settled && m_socket == socket)
            becomeOpen();
    });
}

void RemoteSerialPort::becomeOpen()
{
    m_phase = Phase::Open;
    const qint64 early = m_droppedEarly + m_in.size();
    const bool dropped = m_droppedEarly > 0;
    m_droppedEarly = 0;
    QPointer<RemoteSerialPort> self(this);
    emit opened();
    if (self && m_phase == Phase::Open && dropped) {
        emit notice(QStringLiteral("%1 enviou %2 bytes antes de a conexão ficar pronta: só os "
                                   "primeiros %3 KiB foram guardados.")
                        .arg(m_address.text())
                        .arg(early)
                        .arg(kMaxEarlyBytes / 1024));
    }
    if (self && m_phase == Phase::Open && !m_in.isEmpty())
        emit dataReceived();
}

bool RemoteSerialPort::overfull() const
{
    return m_socket && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() > kMaxUnsent;
}

// A server that keeps asking for answers and never reads them would have them pile up here.
void RemoteSerialPort::failUnsent()
{
    const QString cause = QStringLiteral("o servidor parou de receber o que este programa envia "
                                         "(mais de %1 KiB à espera)")
                              .arg(kMaxUnsent / 1024);
    if (m_phase == Phase::Open)
        failLink(cause);
    else
        failOpen(
            QStringLiteral("A conexão com %1 foi encerrada: %2.").arg(m_address.text(), cause));
}

void RemoteSerialPort::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails next, and this says why.
    QStringList reasons;
    QSslCertificate certificate = m_socket ? m_socket->peerCertificate() : QSslCertificate();
    for (const QSslError &error : errors) {
        const QString reason = certificateReason(error, m_address.host);
        if (!reasons.contains(reason))
            reasons << reason;
        if (certificate.isNull())
            certificate = error.certificate();
    }
    m_certificateProblem =
        QStringLiteral("O certificado do servidor %1 não é confiável: %2.\n"
                       "Impressão digital SHA-256: %3\n"
                       "Confira a impressão digital com quem administra o servidor; se ela "
                       "estiver certa, informe o arquivo da autoridade certificadora que o "
                       "emitiu.")
            .arg(m_address.text(), reasons.join(QStringLiteral("; ")),
                 certificate.isNull() ? QStringLiteral("(nenhum certificado)")
                                      : fingerprintOf(certificate));
}

void RemoteSerialPort::onSocketError(QAbstractSocket::SocketError error)
{
    if (m_phase == Phase::Closed || !m_socket)
        return;
    if (m_phase == Phase::Open) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            serverClosed();
        else
            failLink(socketCause(error));
        return;
    }
    if (error == QAbstractSocket::ConnectionRefusedError && !m_candidates.isEmpty() &&
        m_phase == Phase::Connecting) {
        // "localhost" may resolve to ::1 first while the server listens on 127.0.0.1 only.
        // The next attempt waits for the socket to finish reporting this one.
        QTimer::singleShot(0, this, [this] {
            if (m_phase == Phase::Connecting && m_socket && !m_candidates.isEmpty()) {
                m_socket->abort();
                connectNext();
            }
        });
        return;
    }
    const QString where = m_address.text();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        failOpen(QStringLiteral("A conexão foi recusada por %1. Verifique a porta e se o ser2net "
                                "está em execução no servidor.")
                     .arg(where));
        break;
    case QAbstractSocket::HostNotFoundError:
        failOpen(QStringLiteral("O nome %1 não foi encontrado. Verifique o endereço e a conexão "
                                "com a rede.")
                     .arg(m_address.host));
        break;
    case QAbstractSocket::SslHandshakeFailedError:
        if (!m_certificateProblem.isEmpty()) {
            failCertificate();
        } else {
            failOpen(QStringLiteral("A negociação TLS com %1 falhou. Confira se o servidor usa "
                                    "TLS e se pede um certificado do cliente.")
                         .arg(where));
        }
        break;
    case QAbstractSocket::RemoteHostClosedError:
        if (m_certificateProblem.isEmpty())
            serverClosed();
        else
            failCertificate();
        break;
    default:
        failOpen(
            QStringLiteral("Não foi possível conectar a %1 (%2).").arg(where, socketCause(error)));
        break;
    }
}

void RemoteSerialPort::remoteOpenTimer()
{
    if (m_phase == Phase::Closed || m_phase == Phase::Open || m_phase == Phase::Settled)
        return;
    const int seconds = kOpenTimeoutMs / 1000;
    if (m_phase == Phase::LookingUp) {
        failOpen(QStringLiteral("O nome %1 não foi encontrado em %2 segundos. Verifique a "
                                "conexão com a rede.")
                     .arg(m_address.host)
                     .arg(seconds));
    } else {
        failOpen(QStringLiteral("%1 não respondeu em %2 segundos. Verifique o endereço e a "
                                "conexão com a rede.%3")
                     .arg(m_address.text())
                     .arg(seconds)
                     .arg(handshakeHint()));
    }
}

void RemoteSerialPort::failOpen(const QString &cause)
{
    if (m_phase == Phase::Closed)
        return;
    const QString text = openHead() + cause;
    close();
    emit failed(text);
}

// Said apart as well: whoever retries the port (the debug connection coming back) tells the
// user this, where a server that is down is only waited for.
void RemoteSerialPort::failCertificate()
{
    const QString problem = m_certificateProblem;
    QPointer<RemoteSerialPort> self(this);
    emit certificateRefused(problem);
    if (self)
        failOpen(problem);
}

// ser2net takes a connection while another holds the device, says so in English and closes
// it: that is no lost connection, and the operator can only wait for the other to leave.
void RemoteSerialPort::serverClosed()
{
    if (m_phase == Phase::Closed)
        return;
    if (m_head.contains("in use")) {
        failWith(openHead() + QStringLiteral("A porta serial do servidor %1 já está em uso, por "
                                             "outra pessoa ou outro programa. Tente de novo "
                                             "quando ela for liberada.")
                                  .arg(m_address.text()));
        return;
    }
    if (m_phase == Phase::Open) {
        failLink(QStringLiteral("o servidor encerrou a conexão"));
        return;
    }
    if (!m_address.tls && looksLikeTls(m_head)) {
        failOpen(QStringLiteral("O servidor %1 usa TLS: use o endereço rfc2217s://%2.")
                     .arg(m_address.text(), m_address.text().mid(kPlainScheme.size() + 3)));
        return;
    }
    failOpen(QStringLiteral("O servidor %1 encerrou a conexão. A porta pode estar em uso por "
                            "outra pessoa%2.%3")
                 .arg(m_address.text(),
                      m_address.tls ? QStringLiteral(", ou o servidor pede um certificado do "
                                                     "cliente")
                                    : QString(),
                      handshakeHint()));
}

// A plain connection to a TLS server gets no telnet back: worth naming the other scheme.
QString RemoteSerialPort::handshakeHint() const
{
    if (m_address.tls || m_phase == Phase::LookingUp || m_phase == Phase::Connecting)
        return {};
    if (!m_head.isEmpty() && !looksLikeTls(m_head))
        return {}; // it spoke, and not TLS
    return QStringLiteral(" Se o servidor usa TLS, use rfc2217s://%1.")
        .arg(m_address.text().mid(kPlainScheme.size() + 3));
}

// As an unplugged adapter: the port closes itself and says so once.
void RemoteSerialPort::failLink(const QString &cause)
{
    failWith(QStringLiteral("A comunicação com a porta %1 foi interrompida.\n"
                            "Verifique a conexão com a rede e se o servidor continua no ar.\n"
                            "(%2)")
                 .arg(device().trimmed(), cause));
}

void RemoteSerialPort::failWith(const QString &text)
{
    if (m_phase == Phase::Closed)
        return;
    m_phase = Phase::Closed;
    releaseSocket(false);
    m_in.clear();
    emit failed(text);
}

void RemoteSerialPort::close()
{
    if (m_phase == Phase::Closed)
        return;
    const bool wasOpen = m_phase == Phase::Open;
    const bool controls = carriesControls();
    // Closed first: a connection found gone while the lines are lowered is no failure.
    m_phase = Phase::Closed;
    if (controls) {
        m_rts = m_dtr = false;
        send(TelnetCodec::setControl(TelnetCodec::ControlRtsOff) +
             TelnetCodec::setControl(TelnetCodec::ControlDtrOff));
    }
    m_openClock.stop();
    m_graceClock.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_candidates.clear();
    m_in.clear();
    releaseSocket(wasOpen);
}

// The socket leaves this port at once. A graceful close still delivers what was written (the
// lowered lines), then closes our half of the connection and waits for the server to close
// its own: ser2net refuses a new connection ("Port already in use") until it has let the
// device go, which it has done once it closes. The next open waits for that (see
// connectNext).
void RemoteSerialPort::releaseSocket(bool graceful)
{
    if (!m_socket)
        return;
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    if (!graceful || socket->state() != QAbstractSocket::ConnectedState) {
        // Not aborted here: this may run inside the socket's own signal. Its destruction, on
        // the next turn of the event loop, ends the connection.
        socket->deleteLater();
        return;
    }
    m_closing = socket;
    connect(socket, &QObject::destroyed, this, [this] { m_sinceClosed.start(); });
    connect(socket, &QSslSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::errorOccurred, socket, &QObject::deleteLater);
    // A server that never closes does not keep the socket, nor the next open, for long.
    QTimer::singleShot(kCloseWaitMs, socket, &QObject::deleteLater);
#ifdef Q_OS_UNIX
    const auto closeOurHalf = [socket] {
        if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QSslSocket::bytesWritten, socket, closeOurHalf);
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, closeOurHalf);
    closeOurHalf();
#else
    socket->disconnectFromHost();
#endif
}

bool RemoteSerialPort::isOpen() const
{
    return m_phase == Phase::Open;
}

bool RemoteSerialPort::carriesControls() const
{
    return isOpen() && m_codec.comPort() == TelnetCodec::ComPort::Accepted;
}

void RemoteSerialPort::send(const QByteArray &bytes, Timing timing)
{
    if (!m_socket || bytes.isEmpty())
        return;
    QSslSocket *socket = m_socket;
    socket->write(bytes);
    if (timing == Timing::Queued || m_reading)
        return; // the event loop writes it; the caller checks the bound
    if (overfull()) {
        failUnsent();
        return;
    }
    // Now, not at the next turn of the event loop: the pulse is timed. A write that finds
    // the connection gone has released the socket already.
    if (socket == m_socket) {
        QPointer<RemoteSerialPort> self(this);
        m_flushing = true;
        socket->flush();
        if (self)
            m_flushing = false;
    }
}

void RemoteSerialPort::write(const QByteArray &data)
{
    if (!isOpen() || data.isEmpty())
        return;
    send(m_codec.encode(data));
}

QByteArray RemoteSerialPort::readAll()
{
    if (!isOpen())
        return {};
    QByteArray out;
    out.swap(m_in);
    return out;
}

// A server that refuses a line (a pseudo-terminal behind it) answers with the line's real
// state; that answer is not read, as a refused line is no failure.
void RemoteSerialPort::setDtr(bool on)
{
    if (!isOpen())
        return;
    m_dtr = on;
    if (carriesControls())
        send(TelnetCodec::setControl(on ? TelnetCodec::ControlDtrOn : TelnetCodec::ControlDtrOff));
}

void RemoteSerialPort::setRts(bool on)
{
    if (!isOpen())
        return;
    m_rts = on;
    if (carriesControls())
        send(TelnetCodec::setControl(on ? TelnetCodec::ControlRtsOn : TelnetCodec::ControlRtsOff));
}

} // namespace colvetra
