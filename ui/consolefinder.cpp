/*
 * Ties the search over the console's buffer to the find bar, keeping one current match between
 * calls. A changed buffer or a reset drops that match before the search itself starts over.
 * Stepping only returns a match; it becomes the starting point of the next step once setMatch() is
 * given it.
 */
#include "consolefinder.h"

#include "consolebuffer.h"
#include "findbar.h"

namespace colvetra {

void ConsoleFinder::setBuffer(const ConsoleBuffer *buffer)
{
    m_buffer = buffer;
    m_match = {};
    m_search.setBuffer(buffer);
}

void ConsoleFinder::reset()
{
    m_match = {};
    m_search.reset();
}

bool ConsoleFinder::isMarking() const
{
    return m_bar->isVisible() && m_search.termLength() > 0;
}

void ConsoleFinder::takeTerm()
{
    m_search.setTerm(m_bar->term(), m_bar->caseSensitivity());
}

void ConsoleFinder::update()
{
    // Each line completed since is searched once; dropped lines take their matches.
    m_search.update();
    showStatus();
}

ConsoleSearch::Match ConsoleFinder::step(bool forward, qint64 line, qsizetype column)
{
    m_search.update();
    // A match whose line has been dropped from the buffer no longer counts, so the caller's place
    // is used instead. From a match at column 5, forward passes 6 and backward passes 5.
    if (m_match.isValid() && m_buffer && m_match.line >= m_buffer->firstLine()) {
        line = m_match.line;
        column = m_match.column + (forward ? 1 : 0);
    }
    return forward ? m_search.next(line, column) : m_search.previous(line, column);
}

void ConsoleFinder::setMatch(const ConsoleSearch::Match &match)
{
    m_match = match;
    showStatus();
}

void ConsoleFinder::showStatus()
{
    if (m_search.termLength() == 0) {
        m_bar->setStatus(QString());
        return;
    }
    // Ordinals are made relative to the oldest match held: with first 40, ordinal 42 shows as 3.
    // No match, or one already dropped, shows as 0.
    const qint64 first = m_search.firstOrdinal();
    const qint64 n =
        m_match.isValid() && m_match.ordinal >= first ? m_match.ordinal - first + 1 : 0;
    m_bar->setStatus(QStringLiteral("%1 de %2").arg(n).arg(m_search.count()));
}

} // namespace colvetra
