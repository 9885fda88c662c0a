/*
 * Counts matches line by line and numbers them in one running sequence. setTerm() and setBuffer()
 * go through reset() to update(), which adds newly completed lines to m_before and m_end and
 * counts the unfinished last line apart. next() and previous() turn a position into a match
 * number, firstFrom() finds the line holding that number by binary search, and matchInLine()
 * searches that line again for the column. They rely on the counts of the last update(), so it has
 * to run after the buffer changes.
 */
#include "consolesearch.h"

#include "consolebuffer.h"

#include <algorithm>
#include <array>

namespace colvetra {

namespace {

// Case folding with ASCII looked up in a table: board output is mostly ASCII, and folding
// each character through Unicode's tables would make a search of the whole scrollback slower
// than the output it keeps up with.
constexpr std::array<char16_t, 128> kAsciiFold = [] {
    std::array<char16_t, 128> fold{};
    for (char16_t c = 0; c < 128; ++c)
        fold[c] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return fold;
}();

inline char16_t fold(char16_t c)
{
    // One UTF-16 unit folds to one unit, so a column found by comparing folded text holds in the
    // original text too.
    return c < 128 ? kAsciiFold[c] : char16_t(QChar::toCaseFolded(char32_t(c)));
}

} // namespace

ConsoleSearch::ConsoleSearch(const ConsoleBuffer *buffer) : m_buffer(buffer) {}

void ConsoleSearch::setBuffer(const ConsoleBuffer *buffer)
{
    m_buffer = buffer;
    reset();
}

void ConsoleSearch::setTerm(const QString &term, Qt::CaseSensitivity cs)
{
    m_term = term;
    m_cs = cs;
    m_folded.resize(term.size());
    for (qsizetype i = 0; i < term.size(); ++i)
        m_folded[i] = QChar(fold(term.at(i).unicode()));
    reset();
}

qsizetype ConsoleSearch::find(QStringView text, qsizetype from) const
{
    if (m_cs == Qt::CaseSensitive)
        return text.indexOf(m_term, from, Qt::CaseSensitive);
    const auto *h = reinterpret_cast<const char16_t *>(text.utf16());
    const auto *n = reinterpret_cast<const char16_t *>(m_folded.utf16());
    const qsizetype size = m_folded.size();
    // Callers turn away an empty term first, as it has no first character to compare.
    const char16_t first = n[0];
    for (qsizetype i = from, last = text.size() - size; i <= last; ++i) {
        if (fold(h[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < size && fold(h[i + k]) == n[k])
            ++k;
        if (k == size)
            return i;
    }
    return -1;
}

void ConsoleSearch::reset()
{
    // m_end is left alone: with m_before empty, firstOrdinal() returns it, so the count starts
    // from zero while the numbers carry on from the old ones.
    m_before.clear();
    m_firstLine = m_buffer ? m_buffer->firstLine() : 0;
    m_lastCount = 0;
    update();
}

void ConsoleSearch::update()
{
    if (!m_buffer)
        return;
    const qint64 first = m_buffer->firstLine();
    if (first < m_firstLine || m_term.isEmpty()) {
        // Cleared since (lines are numbered from 0 again), or nothing to find.
        m_before.clear();
        m_firstLine = first;
        m_lastCount = 0;
        if (m_term.isEmpty())
            return;
    }
    // The lines dropped take their matches with them; lines that came and went between two
    // updates were never counted.
    while (m_firstLine < first && !m_before.empty()) {
        m_before.pop_front();
        ++m_firstLine;
    }
    m_firstLine = std::max(m_firstLine, first);
    const qint64 complete = m_buffer->completeEnd();
    for (qint64 line = m_firstLine + qint64(m_before.size()); line < complete; ++line) {
        // Starting from m_end 0, lines with 2, 0 and 1 matches give m_before {0, 2, 2} and m_end
        // 3.
        m_before.push_back(m_end);
        m_end += countIn(m_buffer->lineAt(line));
    }
    // Counted anew each time, as this line can still grow; once it has its break, the loop above
    // adds it to m_end.
    m_lastCount = countIn(m_buffer->lineAt(complete));
}

qsizetype ConsoleSearch::countIn(QStringView text) const
{
    const qsizetype length = m_term.size();
    if (length == 0 || text.size() < length)
        return 0;
    qsizetype found = 0;
    // Goes on after the whole match, so matches do not overlap: "aa" is found twice in "aaaa", at
    // 0 and 2. columnsIn() has to step the same way, or its columns would not fit the numbers.
    for (qsizetype at = find(text, 0); at >= 0; at = find(text, at + length))
        ++found;
    return found;
}

QList<qsizetype> ConsoleSearch::columnsIn(qint64 line) const
{
    QList<qsizetype> columns;
    const qsizetype length = m_term.size();
    if (!m_buffer)
        return columns;
    const QStringView text = m_buffer->lineAt(line);
    if (length == 0 || text.size() < length)
        return columns;
    for (qsizetype at = find(text, 0); at >= 0; at = find(text, at + length))
        columns << at;
    return columns;
}

qint64 ConsoleSearch::count() const
{
    return m_end - firstOrdinal() + m_lastCount;
}

qint64 ConsoleSearch::firstOrdinal() const
{
    return m_before.empty() ? m_end : m_before.front();
}

qint64 ConsoleSearch::ordinalAtLine(qint64 line) const
{
    if (line < m_firstLine)
        return firstOrdinal();
    const qint64 index = line - m_firstLine;
    return index < qint64(m_before.size()) ? m_before[size_t(index)] : m_end;
}

ConsoleSearch::Match ConsoleSearch::matchInLine(qint64 line, qint64 ordinal) const
{
    const QList<qsizetype> columns = columnsIn(line);
    const qint64 within = ordinal - ordinalAtLine(line);
    if (within < 0 || within >= columns.size())
        return {};
    return Match{ordinal, line, columns.at(within)};
}

ConsoleSearch::Match ConsoleSearch::firstFrom(qint64 ordinal) const
{
    ordinal = std::max(ordinal, firstOrdinal());
    if (ordinal >= m_end) {
        if (ordinal >= m_end + m_lastCount)
            return {};
        return matchInLine(m_buffer->completeEnd(), ordinal);
    }
    // The last line whose first match is numbered at or before ordinal; lines without matches
    // share their number with the next line, so this is the line that holds it.
    const auto after = std::upper_bound(m_before.begin(), m_before.end(), ordinal);
    // With m_before {0, 2, 2}, ordinal 2 puts after at index 3, and one less is the third line,
    // past the second, which has no match.
    return matchInLine(m_firstLine + qint64(after - m_before.begin()) - 1, ordinal);
}

ConsoleSearch::Match ConsoleSearch::next(qint64 line, qsizetype column) const
{
    if (count() == 0)
        return {};
    qint64 ordinal = firstOrdinal();
    if (line >= m_firstLine) {
        const QList<qsizetype> columns = columnsIn(line);
        // Adds the matches that start before column: with matches at 2 and 9 and column 5 that is
        // 1, the match at 9. With none left in the line, the sum is already the number of the next
        // match further down.
        ordinal = ordinalAtLine(line) +
                  (std::lower_bound(columns.begin(), columns.end(), column) - columns.begin());
    }
    const Match found = firstFrom(ordinal);
    return found.isValid() ? found : firstFrom(firstOrdinal());
}

ConsoleSearch::Match ConsoleSearch::previous(qint64 line, qsizetype column) const
{
    if (count() == 0)
        return {};
    qint64 ordinal = firstOrdinal() - 1;
    if (line >= m_firstLine) {
        const QList<qsizetype> columns = columnsIn(line);
        ordinal = ordinalAtLine(line) +
                  (std::lower_bound(columns.begin(), columns.end(), column) - columns.begin()) - 1;
    }
    // Stepping back from the first match held gives a number below firstOrdinal(), which wraps to
    // the last match, those of the unfinished line included.
    if (ordinal < firstOrdinal() || ordinal >= m_end + m_lastCount)
        ordinal = m_end + m_lastCount - 1;
    return firstFrom(ordinal);
}

} // namespace colvetra
