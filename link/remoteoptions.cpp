#include "remoteoptions.h"

#include "regularfile.h"

namespace colvetra {

QByteArray readPemFile(const QString &path)
{
    return regularfile::read(path, kPemReadLimit,
                             QStringLiteral("passa de %1 KiB, grande demais para um certificado "
                                            "ou uma chave (PEM)")
                                 .arg(kPemReadLimit / 1024));
}

} // namespace colvetra
