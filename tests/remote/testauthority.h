#pragma once

// A certificate authority of the test's own, made with the openssl command in a private
// folder: it issues server certificates for given names (and client certificates), so TLS is
// tried with a CA file the operator would give, and with certificates that should be refused.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestAuthority {
public:
    struct Issued {
        QString certFile;
        QString keyFile;
    };

    // Makes the authority's key and certificate. False (with errorString()) when openssl fails.
    bool create();
    QString caFile() const;

    // A certificate it signs, for the subject alternative names given ("IP:127.0.0.1",
    // "DNS:localhost"); for a client when client is true. Empty files on failure.
    Issued issue(const QString &name, const QStringList &altNames, bool client = false);
    // A certificate that signs itself, for the names given: no authority vouches for it.
    Issued selfSigned(const QString &name, const QStringList &altNames);

    QString errorString() const { return m_error; }

private:
    bool run(const QStringList &arguments);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_error;
};
