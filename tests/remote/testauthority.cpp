/*
 * Drives the openssl command line to create a short-lived authority and the certificates that
 * tests present. Each operation builds an argument list and hands it to one runner, which blocks
 * until openssl ends and keeps its output as the error text. The authority must be created before
 * a certificate is issued, since signing reads its key and certificate from the shared temporary
 * folder; self-signed ones need neither. The files last as long as the object that owns that
 * folder.
 */
#include "testauthority.h"

#include <QFile>
#include <QProcess>

bool TestAuthority::run(const QStringList &arguments)
{
    QProcess openssl;
    // openssl reports its errors on standard error; merging the channels brings them into
    // readAll() below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // Covers a program that could not start, one still running after 30 seconds, a crash, and a
    // nonzero exit code. The exit code counts only after a normal exit, so it is tested last.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1: %2 %3")
                      .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                           QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestAuthority::create()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // With -x509, req writes a self-signed certificate instead of a request. -nodes leaves the key
    // unencrypted, so openssl never stops to ask for a passphrase.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=Colvetra test authority")});
}

QString TestAuthority::caFile() const
{
    return path(QStringLiteral("ca.crt"));
}

// Works in two steps, a key with its signing request and then the authority's signature. The name
// is both the common name and the base of the file names, so issuing the same name again
// overwrites the earlier files, those of selfSigned() included.
TestAuthority::Issued TestAuthority::issue(const QString &name, const QStringList &altNames,
                                           bool client)
{
    const QString key = path(name + QStringLiteral(".key"));
    const QString request = path(name + QStringLiteral(".csr"));
    const QString cert = path(name + QStringLiteral(".crt"));
    const QString extensions = path(name + QStringLiteral(".ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QByteArray text = client ? "extendedKeyUsage=clientAuth\n" : "extendedKeyUsage=serverAuth\n";
    if (!altNames.isEmpty())
        text += "subjectAltName=" + altNames.join(QLatin1Char(',')).toUtf8() + "\n";
    ext.write(text);
    // The extensions must be on disk before the x509 command reads them through -extfile.
    ext.close();
    // The || skips the signing when the request fails, so the error text stays that of the first
    // failure.
    if (!run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
              QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
              QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"),
              request, QStringLiteral("-subj"), QStringLiteral("/CN=") + name}) ||
        !run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
              QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
              path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
              QStringLiteral("-extfile"), extensions}))
        return {};
    return {cert, key};
}

// Makes key and certificate in one command, without touching the authority's files.
TestAuthority::Issued TestAuthority::selfSigned(const QString &name, const QStringList &altNames)
{
    const QString key = path(name + QStringLiteral(".key"));
    const QString cert = path(name + QStringLiteral(".crt"));
    QStringList arguments{QStringLiteral("req"),
                          QStringLiteral("-x509"),
                          QStringLiteral("-newkey"),
                          QStringLiteral("ec"),
                          QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"),
                          QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"),
                          key,
                          QStringLiteral("-out"),
                          cert,
                          QStringLiteral("-days"),
                          QStringLiteral("2"),
                          QStringLiteral("-subj"),
                          QStringLiteral("/CN=") + name};
    // No separate signing step takes an extension file here, so the names go straight into the
    // certificate through -addext.
    if (!altNames.isEmpty()) {
        arguments << QStringLiteral("-addext")
                  << QStringLiteral("subjectAltName=") + altNames.join(QLatin1Char(','));
    }
    if (!run(arguments))
        return {};
    return {cert, key};
}
