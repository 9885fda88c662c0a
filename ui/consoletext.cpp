/*
 * Builds the console's text from its buffer, stamps included: one function clamps and prefixes a
 * single line, and the whole-text function chains it over the lines held.
 */
#include "consoletext.h"

#include "consolebuffer.h"
#include "linestamp.h"

#include <algorithm>

namespace colvetra::consoletext {

QString rowStamp(const ConsoleBuffer &buffer, qint64 line, qsizetype column)
{
    return column == 0 ? linestamp::format(buffer.stampAt(line))
                       : QString(linestamp::kWidth, QLatin1Char(' '));
}

QString lineAsShown(const ConsoleBuffer &buffer, qint64 line, qsizetype from, qsizetype to,
                    bool stamped)
{
    const QStringView text = buffer.lineAt(line);
    // An end past the text is cut to its length: in a 10-character line, 4 to 500 becomes 4 to 10,
    // so six characters are taken.
    to = std::min(to, text.size());
    QString shown;
    if (stamped && from == 0)
        shown = linestamp::format(buffer.stampAt(line));
    if (to > from)
        shown += text.mid(from, to - from);
    return shown;
}

QString stampedText(const ConsoleBuffer &buffer)
{
    QString text;
    text.reserve(buffer.length() + (buffer.endLine() - buffer.firstLine()) * linestamp::kWidth);
    const qint64 last = buffer.completeEnd();
    for (qint64 line = buffer.firstLine(); line < last; ++line) {
        text += lineAsShown(buffer, line, 0, ConsoleBuffer::kMaxLineLength, true);
        text += QLatin1Char('\n');
    }
    // The line after the loop gets no newline and, when empty, no stamp either.
    if (!buffer.lineAt(last).isEmpty())
        text += lineAsShown(buffer, last, 0, ConsoleBuffer::kMaxLineLength, true);
    return text;
}

} // namespace colvetra::consoletext
