#include "portsystem.h"

#include "portlist.h"

#include <memory>
#include <thread>
#include <windows.h>

namespace colvetra::portsystem {

bool mayReadWrite(const QString &)
{
    // A COM port belongs to no group; Windows answers "access denied" to a second opener.
    return true;
}

// Qt reads a Windows port through its own overlapped buffer, which a direct read would race.
qint64 readWaiting(QSerialPort &, char *, qint64, int)
{
    return -1;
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

bool readsByFirstByte()
{
    return false;
}

bool opensWithin(const QString &path, int timeoutMs)
{
    // Shared with the probe, which may outlive this call when the driver never answers.
    const auto closeHandle = [](HANDLE handle) { CloseHandle(handle); };
    const std::shared_ptr<void> done(CreateEventW(nullptr, TRUE, FALSE, nullptr), closeHandle);
    if (!done.get())
        return true;
    const std::wstring device = (QStringLiteral("\\\\.\\") + path).toStdWString();
    std::thread([device, done] {
        // What Qt does as it opens: an overlapped handle, its events, a wait for them.
        const HANDLE port = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port != INVALID_HANDLE_VALUE) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            DWORD events = 0;
            if (overlapped.hEvent && SetCommMask(port, EV_RXCHAR) &&
                !WaitCommEvent(port, &events, &overlapped) && GetLastError() == ERROR_IO_PENDING) {
                CancelIo(port);
                DWORD ignored = 0;
                GetOverlappedResult(port, &overlapped, &ignored, TRUE);
            }
            if (overlapped.hEvent)
                CloseHandle(overlapped.hEvent);
            CloseHandle(port);
        }
        SetEvent(done.get());
    }).detach();
    return WaitForSingleObject(done.get(), DWORD(timeoutMs)) == WAIT_OBJECT_0;
}

} // namespace colvetra::portsystem

namespace colvetra {

// No group owns a COM port: the permission text then says to check the port's use.
PortAccess portAccess(const QString &path, const GroupDatabase &, const QString &)
{
    return portAccess(path);
}

PortAccess portAccess(const QString &path)
{
    PortAccess access;
    access.path = path;
    return access;
}

} // namespace colvetra
