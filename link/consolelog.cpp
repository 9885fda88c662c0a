#include "consolelog.h"

#include "linestamp.h"

#include <QTimer>
#include <utility>

namespace colvetra {

ConsoleLog::ConsoleLog(const QString &path, QObject *parent)
    : QObject(parent), clock([] { return QDateTime::currentDateTime(); }), m_file(path),
      m_flushTimer(new QTimer(this))
{
    m_flushTimer->setObjectName(QStringLiteral("consoleLogFlush"));
    m_flushTimer->setInterval(kFlushMs);
    connect(m_flushTimer, &QTimer::timeout, this, &ConsoleLog::flush);
}

ConsoleLog::~ConsoleLog()
{
    // Failures have nobody to tell any more.
    const QSignalBlocker quiet(this);
    close();
}

void ConsoleLog::open()
{
    m_file.open();
    m_flushTimer->start();
}

void ConsoleLog::stamp(QByteArray &arrival)
{
    // Every line that starts in one arrival was read at the same moment: its stamp is made
    // once (local time is slow to work out, and a flood brings thousands of lines at a time).
    if (arrival.isEmpty())
        arrival = linestamp::format(clock().toMSecsSinceEpoch()).toUtf8();
    m_held += arrival;
}

void ConsoleLog::write(const QByteArray &bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    if (!m_stamped) {
        m_held += bytes;
        const char last = bytes.back();
        m_lineStart = last == '\n' || last == '\r';
        m_pendingCr = last == '\r';
    } else {
        // A stamp goes before the first byte of each line; a CR LF pair is one break, also
        // when split between two arrivals.
        QByteArray arrival;
        for (const char byte : bytes) {
            const bool breakGoesOn = m_pendingCr && byte == '\n';
            m_pendingCr = false;
            if (m_lineStart && !breakGoesOn)
                stamp(arrival);
            m_held += byte;
            m_lineStart = byte == '\n' || byte == '\r';
            m_pendingCr = byte == '\r';
        }
    }
    if (m_held.size() >= kMaxHeld)
        flush();
}

void ConsoleLog::addLine(const QString &line)
{
    if (!isOpen())
        return;
    if (!m_lineStart)
        m_held += '\n';
    if (m_stamped) {
        QByteArray arrival;
        stamp(arrival);
    }
    m_held += line.toUtf8();
    m_held += '\n';
    m_lineStart = true;
    m_pendingCr = false;
    if (m_held.size() >= kMaxHeld)
        flush();
}

void ConsoleLog::flush()
{
    if (m_held.isEmpty() || !isOpen())
        return;
    const QByteArray bytes = std::exchange(m_held, QByteArray());
    try {
        m_file.append(bytes);
    } catch (const Error &error) {
        // AppendFile has closed the file; the console carries on without it.
        m_flushTimer->stop();
        emit failed(error.text());
    }
}

void ConsoleLog::close()
{
    flush();
    m_held.clear();
    m_flushTimer->stop();
    m_file.close();
}

} // namespace colvetra
