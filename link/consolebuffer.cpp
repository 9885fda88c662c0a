#include "consolebuffer.h"

#include <algorithm>
#include <optional>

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

// Rows a line of the given length takes when wrapped.
qsizetype rowsOf(qsizetype length, int wrap)
{
    if (wrap <= 0 || length <= wrap)
        return 1;
    return (length + wrap - 1) / wrap;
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

void ConsoleBuffer::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QByteArray data = m_partial.isEmpty() ? bytes : m_partial + bytes;
    const qsizetype tail = incompleteTail(data);
    m_partial = data.right(tail);
    data.chop(tail);
    QString decoded = m_decoder.decode(data);
    decoded.replace(QChar::ReplacementCharacter, QLatin1Char('?'));

    // Turn every CR, LF and CR LF into one '\n'; the CR of a pair may have come with the
    // previous arrival.
    QString text;
    text.reserve(decoded.size());
    const QChar *p = decoded.constData();
    const QChar *end = p + decoded.size();
    while (p != end) {
        const QChar *run = p;
        while (p != end && *p != QLatin1Char('\r') && *p != QLatin1Char('\n'))
            ++p;
        if (p != run) {
            text.append(run, p - run);
            m_pendingCr = false;
        }
        if (p == end)
            break;
        if (*p == QLatin1Char('\n') && m_pendingCr) {
            m_pendingCr = false;
        } else {
            text.append(QLatin1Char('\n'));
            m_pendingCr = *p == QLatin1Char('\r');
        }
        ++p;
    }
    appendText(text);
}

void ConsoleBuffer::addLine(const QString &line)
{
    QString text = m_current.isEmpty() ? QString() : QStringLiteral("\n");
    QString body = line;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text += body;
    text += QLatin1Char('\n');
    m_pendingCr = false;
    appendText(text);
}

void ConsoleBuffer::setText(const QString &text)
{
    clear();
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    appendText(body);
}

void ConsoleBuffer::clear()
{
    m_lines.clear();
    m_current.clear();
    m_length = 0;
    m_pendingCr = false;
    m_partial.clear();
    emit cleared();
}

QString ConsoleBuffer::text() const
{
    QString text;
    text.reserve(m_length);
    for (const QString &line : m_lines) {
        text += line;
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
    for (const QString &line : m_lines) {
        if (line.contains(needle, cs))
            return true;
    }
    return false;
}

QString ConsoleBuffer::row(int index) const
{
    if (index < 0)
        return QString();
    qsizetype left = index;
    auto rowOf = [&](const QString &line) -> std::optional<QString> {
        const qsizetype rows = rowsOf(line.size(), m_wrapColumns);
        if (left >= rows) {
            left -= rows;
            return std::nullopt;
        }
        if (m_wrapColumns <= 0)
            return line;
        return line.mid(left * m_wrapColumns, m_wrapColumns);
    };
    for (const QString &line : m_lines) {
        if (auto found = rowOf(line))
            return *found;
    }
    if (auto found = rowOf(m_current))
        return *found;
    return QString();
}

bool ConsoleBuffer::rowExists(int index) const
{
    if (index < 0)
        return false;
    qsizetype left = index;
    for (const QString &line : m_lines) {
        left -= rowsOf(line.size(), m_wrapColumns);
        if (left < 0)
            return true;
    }
    return left < rowsOf(m_current.size(), m_wrapColumns);
}

void ConsoleBuffer::setWrapColumns(int columns)
{
    m_wrapColumns = columns < 0 ? 0 : columns;
}

void ConsoleBuffer::setMaxLines(int lines)
{
    m_maxLines = lines;
    trim();
}

void ConsoleBuffer::appendText(const QString &input)
{
    if (input.isEmpty())
        return;
    // Characters a text view takes as line or frame breaks would give it rows the buffer
    // does not count.
    QString text = input;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
            c = QLatin1Char('?');
    }
    // What is stored and shown: the text with a break wherever a line reaches the longest a
    // line may be (output that never breaks, such as a board at the wrong baud rate, would
    // otherwise grow one line without bound and slow the view down with every arrival).
    QString stored;
    stored.reserve(text.size());
    auto endLine = [&] {
        m_length += 2; // the break is CR LF in text()
        m_lines.push_back(std::move(m_current));
        m_current = QString();
        stored.append(QLatin1Char('\n'));
    };
    qsizetype start = 0;
    for (;;) {
        const qsizetype brk = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype runEnd = brk < 0 ? text.size() : brk;
        while (start < runEnd) {
            if (m_current.size() >= kMaxLineLength) {
                endLine();
                continue;
            }
            const qsizetype take = std::min(kMaxLineLength - m_current.size(), runEnd - start);
            const QStringView piece = QStringView(text).mid(start, take);
            m_current.append(piece);
            stored.append(piece);
            m_length += take;
            start += take;
        }
        if (brk < 0)
            break;
        endLine();
        start = brk + 1;
    }
    emit appended(stored);
    trim();
}

// The bound counts the line after the last break too, as the view shows it.
void ConsoleBuffer::trim()
{
    if (m_maxLines <= 0)
        return;
    const qsizetype excess = qsizetype(m_lines.size()) + 1 - m_maxLines;
    if (excess <= 0)
        return;
    for (qsizetype i = 0; i < excess; ++i) {
        m_length -= m_lines.front().size() + 2;
        m_lines.pop_front();
    }
    emit trimmed(int(excess));
}

} // namespace colvetra
