#pragma once

// What a local serial port needs from the system beyond Qt: one file per system
// (portsystem_posix.cpp, portsystem_windows.cpp).

#include <QSerialPort>
#include <QString>

namespace colvetra::portsystem {

// Whether the user may read and write the device at all. Where the system refuses an open
// port to a second program with the same error (Windows), always true: a refusal then means
// the port is in use.
bool mayReadWrite(const QString &path);

// Bytes the driver holds that Qt has not read yet; 0 when it cannot tell.
qint64 waitingInDriver(const QSerialPort &port);

// The full name of a port the system did not list: "/dev/ttyUSB0" for "ttyUSB0"; a Windows
// name ("COM3") is already whole.
QString pathOf(const QString &name);

// Whether a one-byte read buffer makes Qt signal the first byte at once (it does with the
// descriptor Qt watches on POSIX; Windows reads through its own overlapped buffer).
bool readsByFirstByte();

} // namespace colvetra::portsystem
