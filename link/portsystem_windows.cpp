#include "portsystem.h"

#include "portlist.h"

#include <windows.h>

namespace colvetra::portsystem {

bool mayReadWrite(const QString &)
{
    // A COM port belongs to no group; Windows answers "access denied" to a second opener.
    return true;
}

qint64 waitingInDriver(const QSerialPort &port)
{
    const HANDLE handle = port.handle();
    COMSTAT status{};
    DWORD errors = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        ClearCommError(handle, &errors, &status))
        return status.cbInQue;
    return 0;
}

QString pathOf(const QString &name)
{
    return name;
}

bool readsByFirstByte()
{
    return false;
}

} // namespace colvetra::portsystem

namespace colvetra {

// No group owns a COM port: the permission text then says to check the port's use.
PortAccess portAccess(const QString &path, const QString &, const QString &)
{
    PortAccess access;
    access.path = path;
    return access;
}

} // namespace colvetra
