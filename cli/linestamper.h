#pragma once

// `colvetra console --timestamps`: puts before each line the time its first byte was read
// ("14:25:01.123 ", as the window's console shows it). The bytes pass unchanged otherwise. A
// line ends at LF, at CR LF, or at a lone CR, as the console breaks lines; the stamp is
// written when the next line's first byte comes, so it is the time that byte was read.

#include <QByteArray>

namespace colvetra::cli {

class LineStamper {
public:
    // The bytes read at msecsSinceEpoch, with the stamps they call for.
    QByteArray stamp(const QByteArray &bytes, qint64 msecsSinceEpoch);

private:
    bool m_lineStarted = false; // a byte of the current line was passed on
    bool m_afterCr = false;     // the last byte was a CR: an LF next is part of its break
};

} // namespace colvetra::cli
