#include "linestamper.h"

#include "linestamp.h"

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
    for (const char byte : bytes) {
        const bool crLf = byte == '\n' && m_afterCr;
        if (!m_lineStarted && !crLf) {
            if (stamp.isEmpty())
                stamp = stampOf(now);
            out += stamp;
            m_lineStarted = true;
        }
        out += byte;
        m_afterCr = byte == '\r';
        if (byte == '\r' || byte == '\n')
            m_lineStarted = false;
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
