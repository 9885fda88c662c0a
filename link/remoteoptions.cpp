#include "remoteoptions.h"

namespace colvetra {

namespace {
RemoteOptions &current()
{
    static RemoteOptions options;
    return options;
}
} // namespace

RemoteOptions remoteOptions()
{
    return current();
}

void setRemoteOptions(const RemoteOptions &options)
{
    current() = options;
}

void allowPlainAddress(const QString &address)
{
    if (!current().plainAllowed.contains(address))
        current().plainAllowed.append(address);
}

} // namespace colvetra
