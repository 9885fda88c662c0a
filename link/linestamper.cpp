#include "linestamper.h"

#include "linestamp.h"

#include <algorithm>

namespace colvetra {

namespace {

QByteArray stampOf(const LineStamper::Clock &now)
{
    return linestamp::format(now()).toLatin1();
}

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
    // Room for every stamp the arrival can call for, so the lines are copied without the
    // output growing under them.
    // Grown geometrically: small arrivals come one after another into the same output.
    const qsizetype breaks = bytes.count('\n') + bytes.count('\r');
    const qsizetype needed = out.size() + bytes.size() + (breaks + 1) * linestamp::kWidth;
    if (needed > out.capacity())
        out.reserve(std::max(needed, 2 * out.capacity()));
    // Copied a line at a time: a flood brings thousands of bytes for each break.
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    while (at != end) {
        const bool isBreak = *at == '\r' || *at == '\n';
        const bool crLf = *at == '\n' && m_afterCr;
        if (!m_lineStarted && !crLf) {
            if (stamp.isEmpty())
                stamp = stampOf(now);
            out += stamp;
            m_lineStarted = true;
        }
        if (isBreak) {
            out += *at;
            m_afterCr = *at == '\r';
            m_lineStarted = false;
            ++at;
            continue;
        }
        const char *run = at;
        while (at != end && *at != '\r' && *at != '\n')
            ++at;
        out.append(run, at - run);
        m_afterCr = false;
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
