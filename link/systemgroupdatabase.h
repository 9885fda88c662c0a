#pragma once

// The system's group database as the C library reads it (nsswitch.conf): the group file, and
// LDAP, SSSD or NIS where the system is set up so, which a group file of its own cannot see.

#include "groupdatabase.h"

namespace colvetra {

class SystemGroupDatabase : public GroupDatabase {
public:
    QString groupName(unsigned gid) const override;
    bool isMember(const QString &user, unsigned gid) const override;
};

} // namespace colvetra
