#pragma once

// The console's text as it shows it: while stamps are shown, each line's first row starts
// with the time its first byte arrived and its other rows with as many blanks.

#include <QString>

namespace colvetra {

class ConsoleBuffer;

namespace consoletext {

// What goes before a row that starts at column of its line.
QString rowStamp(const ConsoleBuffer &buffer, qint64 line, qsizetype column);
// The columns from up to to of a line, with the line's stamp when stamps are shown and the
// line's start is among them.
QString lineAsShown(const ConsoleBuffer &buffer, qint64 line, qsizetype from, qsizetype to,
                    bool stamped);
// Each line with its stamp, each followed by '\n' except the last one when it is empty.
QString stampedText(const ConsoleBuffer &buffer);

} // namespace consoletext

} // namespace colvetra
