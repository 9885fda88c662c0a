#pragma once

// How a port's name and its device path relate, in one place: the port box shows, and the user
// types, "ttyUSB0", while the system opens "/dev/ttyUSB0"; on Windows "COM3" is both.

#include <QString>

namespace colvetra::portname {

// The device path a name opens: a bare name is a device in /dev; a path, a Windows port name
// and a network address are whole already.
QString path(const QString &name);

// The name the user knows a port by: "ttyUSB0" for "/dev/ttyUSB0"; anything else as it is.
QString shortName(const QString &path);

} // namespace colvetra::portname
