#pragma once

#include "groupdatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace colvetra {

// What the system knows of one serial port. Only the name is always there.
struct PortInfo {
    QString name;           // what opens the port and what the port box shows: "ttyUSB0"
    QString systemLocation; // the full path: "/dev/ttyUSB0"
    QString description;    // "CP2102 USB to UART Bridge Controller", when known
    QString manufacturer;   // "Silicon Labs", when known
    quint16 vendorId = 0, productId = 0;
    bool hasVendorId = false, hasProductId = false;
};

// The serial ports present, in the system's order. Extra device paths listed in the
// environment variable COLVETRA_EXTRA_PORTS (separated by commas), such as the board
// simulator's pseudo-terminal, are added at the end with nothing but their path: a developer
// aid, since pseudo-terminals are not listed as ports.
QList<PortInfo> portInfos();

// The names of portInfos(), joined by commas, each a name that opens that port.
QString availablePorts();

// The stable name of a serial device: the entry of folder (a symbolic link, as udev makes in
// /dev/serial/by-id for USB adapters) that leads to the same device, so an adapter that comes
// back under another number ("ttyUSB1") is found again. The device itself when no entry leads
// to it, when it is not there, or when it is a network address.
QString stableDevicePath(const QString &device,
                         const QString &folder = QStringLiteral("/dev/serial/by-id"));

// Whether two port names reach the same device ("ttyUSB0", "/dev/ttyUSB0" and a by-id link to
// it do); network addresses only when they are the same text.
bool sameDevice(const QString &first, const QString &second);

// Splits the joined text as the port box wants it: trimmed; split at every comma when there
// is one; otherwise the whole text is one item, or none when it is empty.
QStringList splitPortList(const QString &joined);

// "CP2102 USB to UART Bridge Controller (Silicon Labs)": the description and the maker, each
// when known, the maker left out when the description names it already; empty when neither.
QString portDescription(const PortInfo &port);

// Who may open a device node, as the system tells it.
struct PortAccess {
    QString path;
    QString group;             // the node's group by name (its number when unnamed); empty
                               // when the node cannot be read
    bool groupMayUse = false;  // the group may read and write the node
    bool listedMember = false; // the user belongs to the group in the group database
    bool activeMember = false; // this process holds the group now (it does only after the user
                               // has logged in again since joining)
};

// Reads the node's group, and whether the current user belongs to it according to the
// system's group database (LDAP and SSSD groups included), and whether this process holds it.
PortAccess portAccess(const QString &path);

// The same for the user (the current one when empty) as the given database tells it.
PortAccess portAccess(const QString &path, const GroupDatabase &groups, const QString &userName);

// What to tell a user who may not open the port: the group to join (the one that owns the
// device, not always "dialout"), or that joining has not taken effect before logging in again.
QString permissionText(const PortAccess &access);

} // namespace colvetra
