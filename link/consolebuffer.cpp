#include "consolebuffer.h"

#include <QDateTime>
#include <QMetaMethod>
#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <utility>

namespace colvetra {

namespace {

// How many bytes at the end of the data begin a UTF-8 character that is not complete yet.
qsizetype incompleteTail(const QByteArray &data)
{
    const qsizetype size = data.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        const auto byte = uchar(data.at(i));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        qsizetype needed = 1;
        if (byte >= 0xC2 && byte <= 0xDF)
            needed = 2;
        else if (byte >= 0xE0 && byte <= 0xEF)
            needed = 3;
        else if (byte >= 0xF0 && byte <= 0xF4)
            needed = 4;
        return needed > size - i ? size - i : 0;
    }
    return 0;
}

// Shown as "?": what the decoder could not decode, and what a text view takes as a line or
// frame break (it would give the view rows the buffer does not count).
bool shownAsQuestionMark(char16_t u)
{
    return u == 0xFFFD || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Past the characters from p on that are surely ordinary, eight at a time where the processor
// allows: none below U+000E (CR, LF and other controls) nor from U+2028 on (the separators
// and replacement characters that show as "?"). What it stops at is for the caller to look at.
const QChar *skipOrdinary(const QChar *p, const QChar *end)
{
#ifdef __SSE2__
    // Unsigned 16-bit comparisons made signed by flipping the top bit.
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m128i below = _mm_set1_epi16(short(0x000E ^ 0x8000));
    const __m128i above = _mm_set1_epi16(short(0x2027 ^ 0x8000));
    while (end - p >= 8) {
        const __m128i chars =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), flip);
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi16(chars, below), _mm_cmpgt_epi16(chars, above));
        if (_mm_movemask_epi8(special) != 0)
            break;
        p += 8;
    }
#else
    Q_UNUSED(end);
#endif
    return p;
}

} // namespace

ConsoleBuffer::ConsoleBuffer(QObject *parent)
    : QObject(parent),
      // The decoder only ever sees whole characters: Qt 6.4's stateful decoder loses the byte
      // after a character cut short across two arrivals, so append() carries the cut-off
      // bytes itself. A leading byte-order mark is kept: the console shows every byte.
      m_decoder(QStringDecoder::Utf8,
                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
}

void ConsoleBuffer::append(const QByteArray &bytes, qint64 stamp)
{
    if (bytes.isEmpty())
        return;
    m_arrival = stamp >= 0 ? stamp : QDateTime::currentMSecsSinceEpoch();
    QByteArray data = m_partial.isEmpty() ? bytes : m_partial + bytes;
    const qsizetype tail = incompleteTail(data);
    if (tail > 0) {
        m_partial = data.right(tail);
        data.chop(tail);
    } else {
        m_partial.clear();
    }
    if (data.isEmpty())
        return;
    const QString decoded = m_decoder.decode(data);

    static const QMetaMethod appendedSignal = QMetaMethod::fromSignal(&ConsoleBuffer::appended);
    QString shown;
    QString *wanted = isSignalConnected(appendedSignal) ? &shown : nullptr;
    appendChars(decoded, wanted);
    if (wanted && !shown.isEmpty())
        emit appended(shown);
    trim();
    emit changed();
}

void ConsoleBuffer::addLine(const QString &line)
{
    QString shown;
    m_arrival = QDateTime::currentMSecsSinceEpoch();
    if (!m_current.isEmpty())
        endLine(&shown);
    m_pendingCr = false;
    appendChars(line, &shown);
    endLine(&shown);
    m_pendingCr = false;
    emit appended(shown);
    trim();
    emit changed();
}

void ConsoleBuffer::setText(const QString &text)
{
    clear();
    QString shown;
    m_arrival = QDateTime::currentMSecsSinceEpoch();
    appendChars(text, &shown);
    m_pendingCr = false; // a CR at the end of the text is a break of its own
    if (!shown.isEmpty())
        emit appended(shown);
    trim();
    emit changed();
}

void ConsoleBuffer::clear()
{
    m_lines.clear();
    m_blocks.clear();
    m_current.clear();
    m_currentRow = 0;
    m_currentStamp = -1;
    m_droppedRows = 0;
    m_droppedLines = 0;
    m_length = 0;
    m_untoldDrops = 0;
    m_pendingCr = false;
    m_partial.clear();
    emit cleared();
    emit changed();
}

// One pass over the text: runs of ordinary characters go to the current line, CR, LF and
// CR LF end it, and what shows as "?" is replaced on the way.
void ConsoleBuffer::appendChars(QStringView text, QString *shown)
{
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    static const QChar question = QLatin1Char('?');
    while (p != end) {
        const QChar *run = p;
        char16_t u = 0;
        bool special = false;
        while (p != end && !special) {
            p = skipOrdinary(p, end);
            // The block skipOrdinary() stopped at (or the last few characters), one by one.
            for (const QChar *const stop = std::min(p + 8, end); p != stop; ++p) {
                u = p->unicode();
                special =
                    u > u'\r' ? u >= 0x2028 && shownAsQuestionMark(u) : u == u'\r' || u == u'\n';
                if (special)
                    break;
            }
        }
        if (p != run) {
            addRun(run, p - run, shown);
            m_pendingCr = false;
        }
        if (p == end)
            break;
        if (u == u'\r' || u == u'\n') {
            if (u == u'\n' && m_pendingCr)
                m_pendingCr = false;
            else {
                endLine(shown);
                m_pendingCr = u == u'\r';
            }
        } else {
            addRun(&question, 1, shown);
            m_pendingCr = false;
        }
        ++p;
    }
}

// Characters without breaks; a line that reaches the longest a line may be is broken there
// (output that never breaks, such as a board at the wrong baud rate, would otherwise grow one
// line without bound).
void ConsoleBuffer::addRun(const QChar *begin, qsizetype size, QString *shown)
{
    while (size > 0) {
        if (m_current.size() >= kMaxLineLength)
            endLine(shown);
        if (m_currentStamp < 0)
            m_currentStamp = m_arrival;
        const qsizetype take = std::min(kMaxLineLength - m_current.size(), size);
        m_current.append(begin, take);
        if (shown)
            shown->append(begin, take);
        m_length += take;
        begin += take;
        size -= take;
    }
}

void ConsoleBuffer::endLine(QString *shown)
{
    const qsizetype size = m_current.size();
    const qint64 rows = rowsOf(size);
    if (m_blocks.empty() || m_blocks.back().used + size > kBlockChars)
        m_blocks.push_back(Block{std::unique_ptr<char16_t[]>(new char16_t[kBlockChars]), 0, 0});
    Block &block = m_blocks.back();
    char16_t *chars = block.chars.get() + block.used;
    std::memcpy(chars, m_current.constData(), size_t(size) * sizeof(char16_t));
    block.used += size;
    ++block.lines;
    // An empty line's first byte is its break.
    m_lines.push_back(
        Line{chars, size, m_currentRow, m_currentStamp < 0 ? m_arrival : m_currentStamp});
    m_current.resize(0); // keeps its room for the next line
    m_currentStamp = -1;
    m_currentRow += rows;
    m_length += 2; // the break is CR LF in text()
    if (shown)
        shown->append(QLatin1Char('\n'));
    // Dropped as each line ends, not once after an arrival's thousands of lines: the memory of
    // a line dropped is at hand again for the next one.
    dropPastBounds();
}

QString ConsoleBuffer::text() const
{
    QString text;
    text.reserve(m_length);
    for (const Line &line : m_lines) {
        text += line.text();
        text += QLatin1String("\r\n");
    }
    text += m_current;
    return text;
}

qsizetype ConsoleBuffer::length() const
{
    return m_length;
}

bool ConsoleBuffer::contains(const QString &needle, Qt::CaseSensitivity cs) const
{
    if (m_current.contains(needle, cs))
        return true;
    for (const Line &line : m_lines) {
        if (line.text().contains(needle, cs))
            return true;
    }
    return false;
}

qint64 ConsoleBuffer::rowsOf(qsizetype length) const
{
    if (m_wrapColumns <= 0 || length <= m_wrapColumns)
        return 1;
    return (length + m_wrapColumns - 1) / m_wrapColumns;
}

qint64 ConsoleBuffer::endRow() const
{
    return m_currentRow + rowsOf(m_current.size());
}

qint64 ConsoleBuffer::rowCount() const
{
    return endRow() - m_droppedRows;
}

QStringView ConsoleBuffer::rowAt(qint64 index) const
{
    if (index < 0)
        return {};
    const qint64 wanted = m_droppedRows + index;
    QStringView line;
    qint64 first = 0;
    if (wanted >= m_currentRow) {
        line = m_current;
        first = m_currentRow;
    } else {
        // The last line that starts at or before the row.
        auto after = std::upper_bound(m_lines.begin(), m_lines.end(), wanted,
                                      [](qint64 row, const Line &l) { return row < l.row; });
        if (after == m_lines.begin())
            return {};
        --after;
        line = after->text();
        first = after->row;
    }
    const qint64 within = wanted - first;
    if (within >= rowsOf(line.size()))
        return {};
    if (m_wrapColumns <= 0)
        return line;
    return line.mid(within * m_wrapColumns,
                    std::min<qsizetype>(m_wrapColumns, line.size() - within * m_wrapColumns));
}

QString ConsoleBuffer::row(int index) const
{
    if (!rowExists(index))
        return QString();
    const QStringView view = rowAt(index);
    return view.isEmpty() ? QString(QLatin1String("")) : view.toString();
}

bool ConsoleBuffer::rowExists(int index) const
{
    return index >= 0 && index < rowCount();
}

void ConsoleBuffer::setWrapColumns(int columns)
{
    columns = std::max(columns, 0);
    if (columns == m_wrapColumns)
        return;
    m_wrapColumns = columns;
    qint64 row = m_droppedRows;
    for (Line &line : m_lines) {
        line.row = row;
        row += rowsOf(line.size);
    }
    m_currentRow = row;
    emit changed();
}

const ConsoleBuffer::Line *ConsoleBuffer::heldLine(qint64 line) const
{
    const qint64 index = line - m_droppedLines;
    return index >= 0 && index < qint64(m_lines.size()) ? &m_lines[size_t(index)] : nullptr;
}

QStringView ConsoleBuffer::lineAt(qint64 line) const
{
    if (line == completeEnd())
        return m_current;
    const Line *held = heldLine(line);
    return held ? held->text() : QStringView();
}

qint64 ConsoleBuffer::stampAt(qint64 line) const
{
    if (line == completeEnd())
        return m_currentStamp;
    const Line *held = heldLine(line);
    return held ? held->stamp : -1;
}

qint64 ConsoleBuffer::firstRowOf(qint64 line) const
{
    if (line == completeEnd())
        return m_currentRow;
    const Line *held = heldLine(line);
    return held ? held->row : -1;
}

qint64 ConsoleBuffer::lineOfRow(qint64 row, qsizetype *column) const
{
    if (row < m_droppedRows || row >= endRow())
        return -1;
    qint64 line = completeEnd();
    qint64 first = m_currentRow;
    if (row < m_currentRow) {
        auto after = std::upper_bound(m_lines.begin(), m_lines.end(), row,
                                      [](qint64 r, const Line &l) { return r < l.row; });
        --after; // row >= the first held row, so some line starts at or before it
        line = m_droppedLines + qint64(after - m_lines.begin());
        first = after->row;
    }
    if (column)
        *column = m_wrapColumns <= 0 ? 0 : qsizetype(row - first) * m_wrapColumns;
    return line;
}

void ConsoleBuffer::setMaxLines(int lines)
{
    m_maxLines = std::max(lines, 0);
    if (trim())
        emit changed();
}

void ConsoleBuffer::setMaxCharacters(qsizetype characters)
{
    m_maxCharacters = std::max<qsizetype>(characters, 0);
    if (trim())
        emit changed();
}

// The line bound counts the line after the last break too, as the view shows it.
void ConsoleBuffer::dropPastBounds()
{
    int dropped = 0;
    while (!m_lines.empty() && ((m_maxLines > 0 && qsizetype(m_lines.size()) + 1 > m_maxLines) ||
                                (m_maxCharacters > 0 && m_length > m_maxCharacters))) {
        m_length -= m_lines.front().size + 2;
        m_lines.pop_front();
        // The oldest line is always in the oldest block.
        if (--m_blocks.front().lines == 0) {
            if (m_blocks.size() > 1)
                m_blocks.pop_front();
            else
                m_blocks.front().used = 0;
        }
        ++dropped;
    }
    if (dropped == 0)
        return;
    m_droppedLines += dropped;
    m_droppedRows = m_lines.empty() ? m_currentRow : m_lines.front().row;
    m_untoldDrops += dropped;
}

bool ConsoleBuffer::trim()
{
    dropPastBounds();
    const int dropped = std::exchange(m_untoldDrops, 0);
    if (dropped == 0)
        return false;
    emit trimmed(dropped);
    return true;
}

} // namespace colvetra
