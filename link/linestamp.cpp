/*
 * Writes twelve characters of time and a space, or as many blanks, so text after either starts in
 * the same column.
 */
#include "linestamp.h"

#include <QDateTime>

namespace colvetra::linestamp {

QString format(qint64 msecsSinceEpoch)
{
    if (msecsSinceEpoch < 0)
        return QString(kWidth, QLatin1Char(' '));
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime)
               .time()
               .toString(QStringLiteral("HH:mm:ss.zzz")) +
           QLatin1Char(' ');
}

} // namespace colvetra::linestamp
