/*
 * Holds the selection as two buffer positions and works out what it covers, as text or as part of
 * one painted row. The mouse methods return a range and leave the held one alone, so a press or
 * double-click selects nothing until set() is given the result. They do keep the drag flag and the
 * double-click's time and place, which a later press reads.
 */
#include "consoleselection.h"

#include "consolebuffer.h"
#include "consoletext.h"

#include <QApplication>
#include <algorithm>

namespace colvetra {

namespace {

bool isWordCharacter(QChar c)
{
    return !c.isSpace();
}

} // namespace

ConsoleSelection::Position ConsoleSelection::start() const
{
    return std::min(m_anchor, m_caret);
}

ConsoleSelection::Position ConsoleSelection::end() const
{
    return std::max(m_anchor, m_caret);
}

void ConsoleSelection::set(const Range &range)
{
    m_anchor = range.anchor;
    m_caret = range.caret;
}

void ConsoleSelection::clear()
{
    m_anchor = m_caret = Position();
}

void ConsoleSelection::keepWithin(const ConsoleBuffer &buffer)
{
    if (!isHeld())
        return;
    // Line numbers keep counting as old lines go, so ends before the first held line move to its
    // start. A selection that ended earlier than that is cleared whole.
    const Position first{buffer.firstLine(), 0};
    if (end() < first) {
        clear();
        return;
    }
    if (m_anchor < first)
        m_anchor = first;
    if (m_caret < first)
        m_caret = first;
}

QString ConsoleSelection::text(const ConsoleBuffer &buffer, bool stamped) const
{
    if (!hasText())
        return QString();
    const Position from = start();
    const Position to = end();
    QString text;
    for (qint64 line = from.line; line <= to.line; ++line) {
        if (line > from.line)
            text += QLatin1Char('\n');
        text += consoletext::lineAsShown(
            buffer, line, line == from.line ? from.column : 0,
            line == to.line ? to.column : ConsoleBuffer::kMaxLineLength, stamped);
    }
    return text;
}

ConsoleSelection::RowPart ConsoleSelection::partOfRow(qint64 line, qsizetype column,
                                                      qsizetype length) const
{
    const Position from = start();
    const Position to = end();
    if (!hasText() || !(Position{line, column} < to) ||
        !(from < Position{line, column + length + 1}))
        return {};
    const qsizetype a = from.line < line ? column : std::max(from.column, column);
    const qsizetype b = to.line > line ? column + length : std::min(to.column, column + length);
    RowPart part;
    part.from = a - column;
    part.to = b - column;
    part.withStamp = column == 0 && a == 0 && !(Position{line, 0} < from);
    part.reachesBreak = to.line > line && b == column + length;
    return part;
}

bool ConsoleSelection::isThirdClick(QPoint point) const
{
    return m_doubleClicked.isValid() &&
           m_doubleClicked.elapsed() < QApplication::doubleClickInterval() &&
           (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
}

ConsoleSelection::Range ConsoleSelection::press(const ConsoleBuffer &buffer, Position at,
                                                QPoint point, bool extend)
{
    if (isThirdClick(point)) {
        // Forgetting the double-click makes a further press start an ordinary drag.
        m_doubleClicked.invalidate();
        m_dragging = false;
        // The last line has no break after it, so its selection stops at its text; other lines run
        // to column 0 of the next, taking the break along.
        const bool last = at.line == buffer.endLine() - 1;
        return {{at.line, 0},
                last ? Position{at.line, buffer.lineAt(at.line).size()} : Position{at.line + 1, 0}};
    }
    m_dragging = true;
    if (extend && isHeld())
        return {m_anchor, at};
    return {at, at};
}

ConsoleSelection::Range ConsoleSelection::doubleClick(const ConsoleBuffer &buffer, Position at,
                                                      QPoint point)
{
    m_dragging = false;
    m_doubleClicked.start();
    m_doubleClickPoint = point;
    const QStringView text = buffer.lineAt(at.line);
    // A place past the text is pulled back to its end and gives an empty range. In "ab cd", column
    // 1 gives 0 to 2, and the space at column 2 gives 2 to 3.
    qsizetype from = std::min(at.column, text.size());
    qsizetype to = from;
    if (to < text.size() && isWordCharacter(text.at(to))) {
        while (from > 0 && isWordCharacter(text.at(from - 1)))
            --from;
        while (to < text.size() && isWordCharacter(text.at(to)))
            ++to;
    } else if (to < text.size()) {
        ++to;
    }
    return {{at.line, from}, {at.line, to}};
}

} // namespace colvetra
