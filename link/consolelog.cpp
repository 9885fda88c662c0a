/*
 * Gathers received bytes and the program's own lines in m_held, by way of the stamper, and appends
 * them to the file in batches. A batch goes out on the timer's tick, when it reaches 64 KiB, or at
 * close; a write that fails drops its batch and stops the log.
 */
#include "consolelog.h"

#include <QTimer>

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
    // Throws before the timer starts, so a log that did not open never ticks.
    m_file.open();
    m_flushTimer->start();
}

LineStamper::Clock ConsoleLog::stampClock() const
{
    // With an empty clock the stamper still tracks where lines start, so stamps turned on in
    // mid-line wait for the next line.
    if (!m_stamped)
        return {};
    return [this] { return clock().toMSecsSinceEpoch(); };
}

void ConsoleLog::write(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    m_stamper.append(m_held, bytes, stampClock());
    flushWhenFull();
}

void ConsoleLog::addLine(const QString &line)
{
    if (!isOpen())
        return;
    m_stamper.appendLine(m_held, line.toUtf8(), stampClock());
    flushWhenFull();
}

void ConsoleLog::flushWhenFull()
{
    if (m_held.size() >= kMaxHeld)
        flush();
}

void ConsoleLog::flush()
{
    if (m_held.isEmpty() || !isOpen())
        return;
    try {
        m_file.append(m_held);
        m_held.resize(0); // keeps its room for what comes next
    } catch (const Error &error) {
        m_held.clear();
        // AppendFile has closed the file; the console carries on without it.
        m_flushTimer->stop();
        emit failed(error.text());
    }
}

void ConsoleLog::close()
{
    // Has to come before m_file.close(): flush() writes nothing once the file is closed.
    flush();
    m_held.clear();
    m_flushTimer->stop();
    m_file.close();
}

} // namespace colvetra
