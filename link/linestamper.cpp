#include "linestamper.h"

#include "linestamp.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace colvetra {

namespace {

QByteArray stampOf(const LineStamper::Clock &now)
{
    return linestamp::format(now()).toLatin1();
}

// The first CR or LF in [from, end), or end: one pass for either, sixteen bytes at a time
// where the processor allows, as a flood's lines are short and two searches a line cost twice.
const char *findBreak(const char *from, const char *end)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - from >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (found != 0)
            return from + __builtin_ctz(unsigned(found));
        from += 16;
    }
#endif
    while (from != end && *from != '\r' && *from != '\n')
        ++from;
    return from;
}

// Writes at the end of an array given room ahead: a flood writes twice for every line, and
// QByteArray::append's general checks each time cost more than the copy.
class Writer {
public:
    Writer(QByteArray &out, qsizetype room) : m_out(out), m_used(out.size())
    {
        m_out.resize(m_used + room);
    }
    ~Writer() { m_out.resize(m_used); }
    void put(const char *data, qsizetype size)
    {
        if (m_used + size > m_out.size())
            m_out.resize(std::max(2 * m_out.size(), m_used + size));
        std::memcpy(m_out.data() + m_used, data, size_t(size));
        m_used += size;
    }

private:
    QByteArray &m_out;
    qsizetype m_used;
};

} // namespace

void LineStamper::append(QByteArray &out, QByteArrayView bytes, const Clock &now)
{
    if (bytes.isEmpty())
        return;
    if (!now) {
        out.append(bytes);
        const char last = bytes.back();
        m_lineStarted = last != '\r' && last != '\n';
        m_afterCr = last == '\r';
        return;
    }
    QByteArray stamp; // made once per arrival, when a line starts in it
    // Room for the bytes and the stamps of 80-byte lines, so a flood's arrival grows it once.
    Writer writer(out, bytes.size() + bytes.size() / 4 + 64);
    // Copied a line at a time, break included: a flood brings thousands of bytes for each.
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    while (at != end) {
        const bool crLf = *at == '\n' && m_afterCr;
        if (!m_lineStarted && !crLf) {
            if (stamp.isEmpty())
                stamp = stampOf(now);
            writer.put(stamp.constData(), stamp.size());
            m_lineStarted = true;
        }
        const char *brk = findBreak(at, end);
        if (brk == end) {
            writer.put(at, end - at);
            m_afterCr = false;
            break;
        }
        writer.put(at, brk + 1 - at);
        m_afterCr = *brk == '\r';
        m_lineStarted = false;
        at = brk + 1;
    }
}

void LineStamper::appendLine(QByteArray &out, QByteArrayView line, const Clock &now)
{
    if (m_lineStarted)
        out += '\n';
    if (now)
        out += stampOf(now);
    out.append(line);
    out += '\n';
    m_lineStarted = false;
    m_afterCr = false;
}

QByteArray LineStamper::stamp(QByteArrayView bytes, qint64 msecsSinceEpoch)
{
    QByteArray out;
    append(out, bytes, [msecsSinceEpoch] { return msecsSinceEpoch; });
    return out;
}

} // namespace colvetra
