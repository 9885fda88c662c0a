#pragma once

#include "testdata.h"

#include <QByteArray>

// A record other than the default one, with every field in range: what a board that was
// configured before would hold.
inline QByteArray otherRecord()
{
    return testData(QStringLiteral("other.record"));
}
