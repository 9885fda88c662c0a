// Saves one configuration file, as the window does, and tells what happened to it. The save
// tests run it where they cannot run themselves: in a mount namespace of its own (a full or
// read-only file system), under a file size limit, or as another user.
//
//   colvetra_saveprobe [--no-file-size] [--owner-only] FILE < RECORD
//
// The record comes on standard input, so the probe needs no file of the tests (it may run as
// a user who cannot read them). Prints "before: BASE64" (the file's content before, or "-" when
// there was none), then "result: ok" or "result: MESSAGE", then "after: BASE64" and "new entries:
// NAMES" (names in the file's folder that were not there before).

#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

QByteArray content(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "-";
    return file.readAll().toBase64();
}

QStringList entries(const QString &path)
{
    return QFileInfo(path).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

int main(int argc, char **argv)
{
    QString path;
    bool noFileSize = false;
    auto access = colvetra::safefile::Access::Default;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--no-file-size")
            noFileSize = true;
        else if (arg == "--owner-only")
            access = colvetra::safefile::Access::OwnerOnly;
        else
            path = QFile::decodeName(arg);
    }
    if (path.isEmpty()) {
        std::fputs("usage: colvetra_saveprobe [--no-file-size] [--owner-only] FILE < RECORD\n",
                   stderr);
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QByteArray record = input.readAll();

    const QByteArray before = content(path);
    const QStringList namesBefore = entries(path);
    if (noFileSize) {
        // Every write past the limit then fails with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &none) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    }

    QString result = QStringLiteral("ok");
    try {
        colvetra::configfile::write(path, record, access);
    } catch (const colvetra::Error &e) {
        result = e.text();
    }

    QStringList added;
    for (const QString &name : entries(path)) {
        if (!namesBefore.contains(name))
            added << name;
    }
    // Standard output is a pipe: the file size limit does not apply to it.
    std::printf("before: %s\nresult: %s\nafter: %s\nnew entries: %s\n", before.constData(),
                result.toUtf8().constData(), content(path).constData(),
                added.join(QLatin1Char(',')).toUtf8().constData());
    return 0;
}
