/*
 * Converts between bare port names and device paths by adding or cutting the /dev/ prefix.
 */
#include "portname.h"

namespace colvetra::portname {

namespace {

const QString kDeviceFolder = QStringLiteral("/dev/");

} // namespace

QString path(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return name;
    return kDeviceFolder + name;
#endif
}

QString shortName(const QString &path)
{
    // The size check returns a bare "/dev/" whole rather than as an empty name.
    if (path.startsWith(kDeviceFolder) && path.size() > kDeviceFolder.size())
        return path.mid(kDeviceFolder.size());
    return path;
}

} // namespace colvetra::portname
