#pragma once

// Finding a term in what a ConsoleBuffer holds, as the console's find bar does while output
// keeps coming. Matches are counted per line: a change of term searches every line once, and
// afterwards update() searches only the lines completed since (each line once) and forgets
// the lines the buffer dropped, subtracting theirs. Matches are numbered in the order of the
// text, counting those dropped, so a match found stays the same match while old lines go.
// Where in a line the matches are is found only when asked (the rows in view, a step).

#include <QString>
#include <deque>

namespace colvetra {

class ConsoleBuffer;

class ConsoleSearch {
public:
    struct Match {
        qint64 ordinal = -1; // counting matches in dropped lines; -1 = none
        qint64 line = -1;    // as ConsoleBuffer numbers lines
        qsizetype column = 0;
        bool isValid() const { return ordinal >= 0; }
    };

    explicit ConsoleSearch(const ConsoleBuffer *buffer = nullptr);
    void setBuffer(const ConsoleBuffer *buffer);

    // Searches everything held for term (nothing for an empty term).
    void setTerm(const QString &term, Qt::CaseSensitivity cs);
    QString term() const { return m_term; }
    Qt::CaseSensitivity caseSensitivity() const { return m_cs; }
    // Brings the counts up to date with the buffer; after it was cleared, call reset().
    void update();
    void reset();

    // The matches held, and the number of the first one.
    qint64 count() const;
    qint64 firstOrdinal() const;

    // The first match at or after a position, the last one before it; wrapping round when
    // there is none that way. Invalid when nothing matches.
    Match next(qint64 line, qsizetype column) const;
    Match previous(qint64 line, qsizetype column) const;
    // Where each match starts in a line.
    QList<qsizetype> columnsIn(qint64 line) const;
    qsizetype termLength() const { return m_term.size(); }

private:
    qsizetype find(QStringView text, qsizetype from) const;
    qsizetype countIn(QStringView text) const;
    qint64 ordinalAtLine(qint64 line) const; // the number of the line's first match
    Match firstFrom(qint64 ordinal) const;   // the match numbered ordinal, or the next one held
    Match matchInLine(qint64 line, qint64 ordinal) const;

    const ConsoleBuffer *m_buffer;
    QString m_term;
    QString m_folded; // the term case-folded, when case does not matter
    Qt::CaseSensitivity m_cs = Qt::CaseInsensitive;
    qint64 m_firstLine = 0;      // the first line counted
    std::deque<qint64> m_before; // per line counted: the number of its first match
    qint64 m_end = 0;            // the number after the counted lines' matches
    qsizetype m_lastCount = 0;   // matches in the last line, which is not complete
};

} // namespace colvetra
