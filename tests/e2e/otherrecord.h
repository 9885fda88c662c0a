#pragma once

#include "boardsim.h"

#include <QByteArray>

// A record other than the default one, with every field in range: what a board that was
// configured before would hold.
inline QByteArray otherRecord()
{
    QByteArray r = colvetra::BoardSim::defaultRecord();
    r.replace(0, 12, "11PY0XYZ    ");
    r.replace(38, 4, "0075");
    return r;
}
