#include "remoteoptions.h"

#include "regularfile.h"

namespace colvetra {

namespace {
RemoteOptions &current()
{
    static RemoteOptions options;
    return options;
}
} // namespace

QByteArray readPemFile(const QString &path)
{
    return regularfile::read(path, kPemReadLimit,
                             QStringLiteral("passa de %1 KiB, grande demais para um certificado "
                                            "ou uma chave (PEM)")
                                 .arg(kPemReadLimit / 1024));
}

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
