#include "systemgroupdatabase.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace colvetra {

namespace {

// The buffer the reentrant look-ups want: grown while it is too small (a group with many
// members takes more than sysconf suggests).
template <typename Lookup> bool withBuffer(long hint, Lookup lookup)
{
    std::vector<char> buffer(size_t(hint > 0 ? hint : 4096));
    for (;;) {
        const int result = lookup(buffer.data(), buffer.size());
        if (result != ERANGE)
            return result == 0;
        if (buffer.size() > (size_t(1) << 24))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QString SystemGroupDatabase::groupName(unsigned gid) const
{
    QString name;
    withBuffer(::sysconf(_SC_GETGR_R_SIZE_MAX), [&](char *buffer, size_t size) {
        group entry{};
        group *found = nullptr;
        const int result = ::getgrgid_r(gid_t(gid), &entry, buffer, size, &found);
        if (result == 0 && found)
            name = QString::fromLocal8Bit(found->gr_name);
        return result;
    });
    return name;
}

bool SystemGroupDatabase::isMember(const QString &user, unsigned gid) const
{
    const QByteArray login = QFile::encodeName(user);
    // A user without an account has no primary group: only the member lists count then.
    gid_t primary = gid_t(-1);
    withBuffer(::sysconf(_SC_GETPW_R_SIZE_MAX), [&](char *buffer, size_t size) {
        passwd entry{};
        passwd *found = nullptr;
        const int result = ::getpwnam_r(login.constData(), &entry, buffer, size, &found);
        if (result == 0 && found)
            primary = found->pw_gid;
        return result;
    });
    if (primary == gid_t(gid))
        return true;

    int count = 64;
    std::vector<gid_t> groups;
    for (int attempt = 0; attempt < 8; ++attempt) {
        groups.resize(size_t(count));
        const int wanted = count;
        if (::getgrouplist(login.constData(), primary, groups.data(), &count) >= 0) {
            groups.resize(size_t(count));
            break;
        }
        // count now holds the number needed (some systems leave it: then grow it).
        count = count > wanted ? count : wanted * 2;
        groups.clear();
    }
    for (const gid_t held : groups) {
        if (held == gid_t(gid))
            return true;
    }
    return false;
}

} // namespace colvetra
