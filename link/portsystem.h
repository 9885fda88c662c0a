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

// Reads at most size bytes that the driver holds, past Qt's own buffer, waiting up to waitMs
// for some when none wait: the count, 0 when none came, or -1 where the port is not read so
// (Windows, or a failing device, which Qt's next read then reports). A pseudo-terminal's poll
// waits for the kernel to pass the next piece along before it answers, so a flood read by
// polling first pays for a second wait on every 4 KiB; reading straight away pays only once.
qint64 readWaiting(QSerialPort &port, char *data, qint64 size, int waitMs = 0);

// Whether a one-byte read buffer makes Qt signal the first byte at once (it does with the
// descriptor Qt watches on POSIX; Windows reads through its own overlapped buffer).
bool readsByFirstByte();

// Whether opening the port returns within timeoutMs. Qt starts an overlapped wait for the
// port's events as it opens; a driver that waits there instead of answering "pending" (Wine's,
// and broken adapter drivers) would keep the program in open() for ever. Windows tries that
// wait first on a thread of its own; elsewhere true at once. A port that cannot be opened at
// all passes: the open itself reports why.
bool opensWithin(const QString &path, int timeoutMs);

} // namespace colvetra::portsystem
