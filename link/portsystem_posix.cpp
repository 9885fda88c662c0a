/*
 * Asks the kernel directly about a serial port: access rights, queued bytes, raw reads and the
 * group that owns its node. Reads and queue counts use the descriptor Qt opened, which stays Qt's
 * to close. For access, the group database's answer is set beside the groups this process holds,
 * so that permissionText() can tell a missing membership from one that needs a new login.
 */
#include "portsystem.h"

#include "portlist.h"
#include "systemgroupdatabase.h"

#include <QFile>
#include <cerrno>
#include <vector>

#include <poll.h>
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

qint64 readWaiting(QSerialPort &port, char *data, qint64 size, int waitMs)
{
    const int handle = port.handle();
    if (handle < 0)
        return -1;
    // At most one poll() is made: with waitMs at 1, an empty read waits up to 1 ms, reads again,
    // and returns 0 if that finds nothing either. A read interrupted by a signal is repeated
    // without using up the wait.
    for (bool waited = false;;) {
        const ssize_t count = ::read(handle, data, size_t(size));
        if (count > 0)
            return count;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        // None now (Qt reads with VMIN and VTIME at 0, so that is 0 or EAGAIN).
        if (waited || waitMs <= 0)
            return 0;
        pollfd ready{handle, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0)
            return 0;
        waited = true;
    }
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

bool processHolds(gid_t gid)
{
    // getgroups() need not include the effective group, so that one is compared first.
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // On failure this is -1, and the loop below does not run.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == gid)
            return true;
    }
    return false;
}

} // namespace

PortAccess portAccess(const QString &path)
{
    return portAccess(path, SystemGroupDatabase(), QString());
}

PortAccess portAccess(const QString &path, const GroupDatabase &groups, const QString &userName)
{
    PortAccess access;
    access.path = path;
    struct stat node;
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return access;
    // Both bits must be set: mode 0660 passes, 0640 does not.
    access.groupMayUse = (node.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);

    QString user = userName;
    if (user.isEmpty()) {
        if (const passwd *entry = ::getpwuid(::getuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    }
    access.group = groups.groupName(node.st_gid);
    if (access.group.isEmpty())
        access.group = QString::number(node.st_gid);
    access.listedMember = !user.isEmpty() && groups.isMember(user, node.st_gid);
    access.activeMember = processHolds(node.st_gid);
    return access;
}

} // namespace colvetra
