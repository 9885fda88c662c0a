#pragma once

// Puts before each line the time its first byte was read ("14:25:01.123 ", linestamp::format),
// for the console's running log and `colvetra console --timestamps`. The bytes pass unchanged
// otherwise. A line ends at LF, at CR LF or at a lone CR, as the console breaks lines; a CR LF
// split between two arrivals is still one break. A line's stamp goes in when its first byte
// comes, and every line that starts in one arrival gets the same one: the time is asked for
// once per arrival, and only when a line starts in it (local time is slow to work out, and a
// flood brings thousands of lines at a time).

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace colvetra {

class LineStamper {
public:
    // The time an arrival was read, in milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // Appends bytes that arrived together to out, with the stamps they call for. With no clock
    // they go as they are, and the stamper only follows where lines start.
    void append(QByteArray &out, QByteArrayView bytes, const Clock &now);
    // Appends a line of the program's own (a lost connection...) on a line of its own: the
    // line being received is ended first, and the next byte starts a new line. Stamped when
    // there is a clock.
    void appendLine(QByteArray &out, QByteArrayView line, const Clock &now);
    // The bytes read at msecsSinceEpoch, with the stamps they call for.
    QByteArray stamp(QByteArrayView bytes, qint64 msecsSinceEpoch);

private:
    bool m_lineStarted = false; // a byte of the current line was passed on
    bool m_afterCr = false;     // the last byte was a CR: an LF next is part of its break
};

} // namespace colvetra
