#pragma once

#include <QByteArray>

namespace colvetra::bench {

// Lines of 20 to 120 characters, some ending in CR LF and some in LF, as the board prints
// them; the same text in every run.
QByteArray boardText(qsizetype size);
// What a board at the wrong baud rate sends: bytes that are mostly not UTF-8 and never a
// line break.
QByteArray garbledText(qsizetype size);

} // namespace colvetra::bench
