#include "portsystem.h"

#include "portlist.h"

#include <QFile>
#include <optional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace colvetra::portsystem {

bool mayReadWrite(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

qint64 waitingInDriver(const QSerialPort &port)
{
    const int handle = port.handle();
    int count = 0;
    if (handle >= 0 && ::ioctl(handle, FIONREAD, &count) == 0)
        return count;
    return 0;
}

QString pathOf(const QString &name)
{
    return QStringLiteral("/dev/") + name;
}

bool readsByFirstByte()
{
    return true;
}

bool opensWithin(const QString &, int)
{
    return true; // a descriptor's open does not wait for the device
}

} // namespace colvetra::portsystem

namespace colvetra {

namespace {

// The group file's line for a group number: name and members; nothing when not listed.
bool findGroup(const QString &groupFile, gid_t gid, QString *name, QStringList *members)
{
    QFile file(groupFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        // name:password:number:member,member
        const QStringList fields =
            QString::fromLocal8Bit(file.readLine()).trimmed().split(QLatin1Char(':'));
        if (fields.size() < 4)
            continue;
        bool ok = false;
        if (fields.at(2).toUInt(&ok) != gid || !ok)
            continue;
        *name = fields.at(0);
        *members = fields.at(3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        return true;
    }
    return false;
}

bool processHolds(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == gid)
            return true;
    }
    return false;
}

} // namespace

PortAccess portAccess(const QString &path, const QString &groupFile, const QString &userName)
{
    PortAccess access;
    access.path = path;
    struct stat node;
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return access;
    access.groupMayUse = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);

    QString user = userName;
    std::optional<gid_t> primary;
    const passwd *entry =
        user.isEmpty() ? ::getpwuid(::getuid()) : ::getpwnam(QFile::encodeName(user).constData());
    if (entry) {
        if (user.isEmpty())
            user = QString::fromLocal8Bit(entry->pw_name);
        primary = entry->pw_gid;
    }

    QStringList members;
    if (!findGroup(groupFile, node.st_gid, &access.group, &members))
        access.group = QString::number(node.st_gid);
    access.listedMember =
        (primary && *primary == node.st_gid) || (!user.isEmpty() && members.contains(user));
    access.activeMember = processHolds(node.st_gid);
    return access;
}

} // namespace colvetra
