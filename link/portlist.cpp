#include "portlist.h"

#include <QFile>
#include <QSerialPortInfo>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        if (trimmed.isEmpty())
            continue;
        PortInfo port;
        port.name = trimmed;
        port.systemLocation = trimmed;
        ports << port;
    }
    return ports;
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
    if (manufacturer.isEmpty() || description.contains(manufacturer, Qt::CaseInsensitive))
        return description;
    return description + QStringLiteral(" (") + manufacturer + QLatin1Char(')');
}

#ifdef Q_OS_UNIX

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

#else

PortAccess portAccess(const QString &path, const QString &, const QString &)
{
    PortAccess access;
    access.path = path;
    return access;
}

#endif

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
    return head + QStringLiteral(" %1, embora o usuário pertença ao grupo %2. Verifique as "
                                 "permissões do dispositivo (ls -l %1).")
                      .arg(access.path, access.group);
}

} // namespace colvetra
