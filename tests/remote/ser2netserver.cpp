/*
 * Runs one ser2net child process over a generated YAML configuration and learns from the kernel's
 * socket table when it is ready. Both start calls record whether TLS is on, build the accepter
 * text and pass it to a common launcher, which picks a port, writes the file, starts the process
 * and polls until the port listens. The port and TLS flag kept there are what the address is later
 * built from, so it is meaningful only after a successful start.
 */
#include "ser2netserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

// Ends the child before the members are destroyed, so it is killed before m_dir removes its
// configuration.
Ser2NetServer::~Ser2NetServer()
{
    kill();
}

// Port 0 lets the system choose. The probe closes as it goes out of scope, so the port is only
// free, not reserved, on return; 0 means that listening failed.
quint16 Ser2NetServer::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool Ser2NetServer::isListening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "sl local_address rem_address st ...": 127.0.0.1 is 0100007F, state 0A is LISTEN.
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Rows are padded with spaces; simplified() trims and collapses them so that the address
        // is field 1 and the state field 3.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            return true;
    }
    return false;
}

QString Ser2NetServer::address() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_tls ? QStringLiteral("rfc2217s") : QStringLiteral("rfc2217"))
        .arg(m_port);
}

bool Ser2NetServer::start(const QString &devicePath)
{
    m_tls = false;
    return launch(devicePath, QStringLiteral("telnet(rfc2217),tcp"));
}

bool Ser2NetServer::startTls(const QString &devicePath, const Tls &tls)
{
    m_tls = true;
    QString ssl = QStringLiteral("ssl(key=%1,cert=%2").arg(tls.keyFile, tls.certFile);
    // With a client CA the layer reads "ssl(key=K,cert=C,CA=A,clientauth)"; without one it closes
    // after the certificate.
    if (!tls.clientCaFile.isEmpty())
        ssl += QStringLiteral(",CA=%1,clientauth").arg(tls.clientCaFile);
    ssl += QLatin1Char(')');
    return launch(devicePath, QStringLiteral("telnet(rfc2217),") + ssl + QStringLiteral(",tcp"));
}

bool Ser2NetServer::launch(const QString &devicePath, const QString &accepterHead)
{
    // Debian puts it in /usr/sbin, which a user's PATH may not hold.
    QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (program.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                                 {QStringLiteral("/usr/sbin")});
    }
    if (program.isEmpty()) {
        m_error = QStringLiteral("ser2net is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Another program may take the port between the probe and ser2net's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = file.errorString();
            return false;
        }
        // The % of "%YAML" is not followed by a digit, so arg() leaves it alone and fills only %1
        // to %3.
        file.write(QStringLiteral("%YAML 1.1\n---\n"
                                  "connection: &board\n"
                                  "  accepter: %1,127.0.0.1,%2\n"
                                  "  connector: serialdev,%3,9600n81,local\n")
                       .arg(accepterHead)
                       .arg(m_port)
                       .arg(devicePath)
                       .toUtf8());
        // Closing flushes the text to disk before ser2net reads it.
        file.close();

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -n: stay in the foreground; -d: log to standard output; -u: no UUCP lock files.
        m_process.start(program, {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                                  QStringLiteral("-c"), config});
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (isListening(m_port))
                return true;
            QThread::msleep(20);
        }
        m_error = QStringLiteral("ser2net did not listen on port %1: %2")
                      .arg(m_port)
                      .arg(QString::fromLocal8Bit(m_process.readAll()));
        // m_process is reused, and QProcess will not start while it is still running.
        kill();
    }
    return false;
}

void Ser2NetServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting reaps the child and brings the state back to NotRunning, which a later start needs.
    m_process.waitForFinished(5000);
}
