#include "portlist.h"

#include <QSerialPortInfo>

namespace colvetra {

QString availablePorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names << info.portName();
    const QString extra = qEnvironmentVariable("COLVETRA_EXTRA_PORTS");
    const QStringList paths = extra.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &path : paths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            names << trimmed;
    }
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

} // namespace colvetra
