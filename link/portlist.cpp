/*
 * Gathers the serial ports Qt reports, adds those named in the environment, and answers questions
 * about port names and refused access. To compare names, it turns each one into a path and then
 * into the canonical file behind any links, so a bare name, a full path and a link can meet at one
 * node. Network addresses, recognised by "://", are kept out of that path handling. No state is
 * kept between calls, so each lookup asks the system again.
 */
#include "portlist.h"

#include "portname.h"
#include "portsystem.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace colvetra {

QList<PortInfo> portInfos()
{
    QList<PortInfo> ports;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        PortInfo port;
        port.name = info.portName();
        port.systemLocation = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        // Qt gives 0 for an identifier it does not have, so these flags tell a missing one from a
        // real 0.
        port.hasVendorId = info.hasVendorIdentifier();
        port.hasProductId = info.hasProductIdentifier();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        ports << port;
    }
    const QString extra = qEnvironmentVariable("COLVETRA_EXTRA_PORTS");
    const QStringList paths = extra.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &path : paths) {
        const QString trimmed = path.trimmed();
        // SkipEmptyParts drops the gap in "a,,b", but the middle of "a, ,b" is empty only after
        // trimming.
        if (trimmed.isEmpty())
            continue;
        PortInfo port;
        port.name = trimmed;
        port.systemLocation = trimmed;
        ports << port;
    }
    return ports;
}

namespace {

bool isAddress(const QString &name)
{
    return name.contains(QLatin1String("://"));
}

// The path a port name opens: "/dev/ttyUSB0" for "ttyUSB0".
QString pathOfName(const QString &name)
{
    // A relative path is completed from the working directory, and cleanPath() folds
    // "/dev/../dev/ttyUSB0" into "/dev/ttyUSB0", so different spellings compare as equal text.
    return name.contains(QLatin1Char('/')) ? QDir::cleanPath(QFileInfo(name).absoluteFilePath())
                                           : portname::path(name);
}

// The device node a name leads to, links followed; empty when there is none.
QString nodeOf(const QString &name)
{
    if (name.isEmpty() || isAddress(name))
        return QString();
    return QFileInfo(pathOfName(name)).canonicalFilePath();
}

} // namespace

QString stableDevicePath(const QString &device, const QString &folder)
{
    const QString node = nodeOf(device);
    if (node.isEmpty())
        return device;
    // QDir::System is needed because a link to a device node is not a regular file and QDir::Files
    // alone would leave it out. Sorting by name settles which link wins when several lead to the
    // same node: the first.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && entry.canonicalFilePath() == node)
            return entry.absoluteFilePath();
    }
    return device;
}

bool sameDevice(const QString &first, const QString &second)
{
    if (first == second)
        return true;
    if (first.isEmpty() || second.isEmpty() || isAddress(first) || isAddress(second))
        return false;
    // Paths are compared as text first, so "ttyUSB0" and "/dev/ttyUSB0" still match on Linux while
    // the adapter is unplugged and neither has a node.
    if (pathOfName(first) == pathOfName(second))
        return true;
    const QString node = nodeOf(first);
    // Without the empty check, two different devices that are both absent would count as the same
    // one.
    return !node.isEmpty() && node == nodeOf(second);
}

QString availablePorts()
{
    QStringList names;
    const QList<PortInfo> ports = portInfos();
    for (const PortInfo &port : ports)
        names << port.name;
    return names.join(QLatin1Char(','));
}

QStringList splitPortList(const QString &joined)
{
    const QString text = joined.trimmed();
    if (text.isEmpty())
        return {};
    // Items are neither trimmed nor dropped here: " a, b" gives "a" and " b", and "a,,b" gives
    // three items.
    if (text.contains(QLatin1Char(',')))
        return text.split(QLatin1Char(','));
    return {text};
}

QString portDescription(const PortInfo &port)
{
    const QString description = port.description.trimmed();
    const QString manufacturer = port.manufacturer.trimmed();
    if (description.isEmpty())
        return manufacturer;
    // Case is ignored, so "SILICON LABS CP2102" with the maker "Silicon Labs" is shown without a
    // second mention.
    if (manufacturer.isEmpty() || description.contains(manufacturer, Qt::CaseInsensitive))
        return description;
    return description + QStringLiteral(" (") + manufacturer + QLatin1Char(')');
}

QString permissionText(const PortAccess &access)
{
    const QString head = QStringLiteral("Sem permissão para usar a porta");
    if (access.group.isEmpty()) {
        return head + QStringLiteral(". O usuário precisa pertencer ao grupo dono do dispositivo "
                                     "%1 (em geral dialout, uucp ou plugdev); depois de entrar no "
                                     "grupo, saia da sessão e entre de novo.")
                          .arg(access.path);
    }
    // Joining "root", or a group the node does not let in, would not help.
    if (!access.groupMayUse || access.group == QLatin1String("root") ||
        access.group == QLatin1String("0")) {
        return head + QStringLiteral(": o dispositivo %1 não dá acesso ao grupo %2. Peça ao "
                                     "administrador do sistema que ajuste as permissões do "
                                     "dispositivo.")
                          .arg(access.path, access.group);
    }
    if (access.listedMember && !access.activeMember) {
        return head + QStringLiteral(". O usuário já pertence ao grupo %1, dono de %2, mas esta "
                                     "sessão começou antes disso: saia da sessão e entre de novo "
                                     "(ou reinicie o computador).")
                          .arg(access.group, access.path);
    }
    if (!access.listedMember && !access.activeMember) {
        return head + QStringLiteral(". O usuário precisa pertencer ao grupo %1, dono de %2: "
                                     "execute\nsudo usermod -aG %1 $USER\ne depois saia da sessão "
                                     "e entre de novo.")
                          .arg(access.group, access.path);
    }
    // Reached only when activeMember is true, whatever listedMember says, so neither joining the
    // group nor logging in again would change anything.
    return head + QStringLiteral(" %1, embora o usuário pertença ao grupo %2. Verifique as "
                                 "permissões do dispositivo (ls -l %1).")
                      .arg(access.path, access.group);
}

} // namespace colvetra
