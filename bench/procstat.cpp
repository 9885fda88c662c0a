/*
 * Reads a process's processor time and memory figures from the kernel's text files under /proc. A
 * file that cannot be opened reads as empty, so each function settles on a fallback without an
 * error path.
 */
#include "procstat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace colvetra::bench {

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

long long cpuNanoseconds(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList ids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return -1;
    long long total = 0;
    // A thread that ends after the listing gives an empty read and adds 0.
    for (const QString &id : ids)
        total += readAll(tasks + '/' + id + QStringLiteral("/schedstat"))
                     .split(' ')
                     .value(0)
                     .toLongLong();
    return total;
}

long statusKb(pid_t pid, const char *field)
{
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        // "VmRSS:  1234 kB" gives 1234; the colon stops a shorter name matching a longer field.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace colvetra::bench
