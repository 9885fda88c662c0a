#pragma once

// How the console and `colvetra console --timestamps` show when a line's first byte arrived:
// local time to the millisecond and a space, "14:25:01.123 ", always kWidth characters.

#include <QString>

namespace colvetra::linestamp {

constexpr int kWidth = 13;

// msecsSinceEpoch < 0 (a line that has nothing yet) gives kWidth spaces.
QString format(qint64 msecsSinceEpoch);

} // namespace colvetra::linestamp
