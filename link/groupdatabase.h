#pragma once

// Who belongs to which group: the system's database, or one a test makes up.

#include <QString>

namespace colvetra {

class GroupDatabase {
public:
    virtual ~GroupDatabase() = default;

    // The group's name; empty when the database does not know the number.
    virtual QString groupName(unsigned gid) const = 0;

    // Whether the user belongs to the group, as their primary group or as a listed member.
    virtual bool isMember(const QString &user, unsigned gid) const = 0;
};

} // namespace colvetra
