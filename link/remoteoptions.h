#pragma once

// How the program reaches boards over the network: a value each board link holds (the
// command line fills it from --ca, --cert, --key and --insecure, the window adds the plain
// addresses the operator allowed) and hands to the remote ports it makes, read at each open.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace colvetra {

// The most a certificate, authority or key file (PEM) may hold; a chain of a dozen
// certificates is some 20 KiB.
constexpr qint64 kPemReadLimit = 1024 * 1024;

// Reads a certificate, authority or key file as the program reads every file it is pointed
// at (regularfile::read): a regular file of at most kPemReadLimit bytes, opened without
// blocking. Throws Error with a Portuguese text naming the file and the cause.
QByteArray readPemFile(const QString &path);

struct RemoteOptions {
    // PEM file of authorities trusted besides the system's, for servers with a private CA.
    QString caFile;
    // Client certificate and its private key (PEM, no passphrase), for servers that ask
    // for one.
    QString certFile;
    QString keyFile;
    // Plain (unencrypted) connections to any address beyond this machine are allowed.
    bool insecure = false;
    // Plain addresses beyond this machine the operator allowed one by one.
    QStringList plainAllowed;
};

} // namespace colvetra
