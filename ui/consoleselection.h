#pragma once

// The console's selection: from an anchor to a caret (either may come first), held as line
// and column, so it stays on its text while output streams in and old lines go. And what the
// mouse makes of it: a drag, a double-click on a word, a third click on a line, Shift+click to
// extend. It only decides; the console shows it.

#include <QElapsedTimer>
#include <QPoint>
#include <QString>

namespace colvetra {

class ConsoleBuffer;

class ConsoleSelection {
public:
    // A place in the text: a line as the buffer numbers them and a column in it.
    struct Position {
        qint64 line = -1;
        qsizetype column = 0;
        bool operator<(const Position &other) const
        {
            return line != other.line ? line < other.line : column < other.column;
        }
        bool operator==(const Position &other) const
        {
            return line == other.line && column == other.column;
        }
    };
    struct Range {
        Position anchor;
        Position caret;
    };
    // The part of a row that is selected, in columns from the row's start.
    struct RowPart {
        qsizetype from = 0;
        qsizetype to = 0;
        bool withStamp = false;    // the line's start is selected: its stamp goes along
        bool reachesBreak = false; // selected to the row's end and on past it
    };

    Position anchor() const { return m_anchor; }
    Position caret() const { return m_caret; }
    Position start() const;
    Position end() const;
    // Whether anything is held (line -1: nothing), and whether it holds any text.
    bool isHeld() const { return m_anchor.line >= 0; }
    bool hasText() const { return isHeld() && !(m_anchor == m_caret); }

    void set(const Range &range);
    void clear();
    // What of the selection was dropped with the oldest lines goes.
    void keepWithin(const ConsoleBuffer &buffer);
    // The lines joined with '\n' (rows joined into their line) and, when stamped, the stamp of
    // each line whose start is selected.
    QString text(const ConsoleBuffer &buffer, bool stamped) const;
    // The selected part of a row that holds length characters of line from column.
    RowPart partOfRow(qint64 line, qsizetype column, qsizetype length) const;

    // The mouse's left button pressed at a place (point: where in the view): a third click
    // selects the line as far as its break, Shift extends the selection, any other press
    // starts a drag.
    Range press(const ConsoleBuffer &buffer, Position at, QPoint point, bool extend);
    // During a drag, the selection follows the pointer.
    bool isDragging() const { return m_dragging; }
    void release() { m_dragging = false; }
    // A double-click selects the word at the place (or the one character that is no word's).
    Range doubleClick(const ConsoleBuffer &buffer, Position at, QPoint point);

private:
    bool isThirdClick(QPoint point) const;

    Position m_anchor;
    Position m_caret;
    bool m_dragging = false;       // a drag that began in the view
    QElapsedTimer m_doubleClicked; // a press soon after a double-click selects the line
    QPoint m_doubleClickPoint;
};

} // namespace colvetra
