/*
 * Copies the bytes through and inserts the time where a line begins. Two flags outlive the call,
 * so a line or a CR LF split between two reads is still treated as one.
 */
#include "linestamper.h"

#include "linestamp.h"

namespace colvetra::cli {

QByteArray LineStamper::stamp(const QByteArray &bytes, qint64 msecsSinceEpoch)
{
    QByteArray out;
    out.reserve(bytes.size() + linestamp::kWidth);
    QByteArray stamp; // formatted once per arrival, when a line starts in it
    for (const char byte : bytes) {
        // In "a\r\nb" the LF gets no stamp, but in "a\n\nb" the second LF does: it is an empty
        // line.
        const bool crLf = byte == '\n' && m_afterCr;
        if (!m_lineStarted && !crLf) {
            if (stamp.isEmpty())
                stamp = linestamp::format(msecsSinceEpoch).toLatin1();
            out += stamp;
            m_lineStarted = true;
        }
        out += byte;
        m_afterCr = byte == '\r';
        if (byte == '\r' || byte == '\n')
            m_lineStarted = false;
    }
    return out;
}

} // namespace colvetra::cli
