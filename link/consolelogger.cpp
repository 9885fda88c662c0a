/*
 * Passes what the board link signals on to the log in m_log, if there is one, so the connections
 * are made once and serve one log after another. m_log is set only after the file has opened, and
 * is cleared before the log is let go, whether stop() or a failed write ends it.
 */
#include "consolelogger.h"

#include "boardlink.h"
#include "consolebuffer.h"
#include "consolelog.h"

#include <utility>

namespace colvetra {

ConsoleLogger::ConsoleLogger(BoardLink *link, QObject *parent) : QObject(parent), m_link(link)
{
    connect(m_link, &BoardLink::received, this, [this](const QByteArray &bytes) {
        if (m_log)
            m_log->write(bytes);
    });
    for (auto signal :
         {&BoardLink::debugLost, &BoardLink::debugReconnected, &BoardLink::debugRefused}) {
        connect(m_link, signal, this, [this](const QString &line) {
            if (m_log)
                m_log->addLine(line);
        });
    }
}

void ConsoleLogger::start(const QString &path)
{
    if (m_log)
        return;
    auto *log = new ConsoleLog(path, this);
    log->setObjectName(QStringLiteral("consoleLog"));
    try {
        log->open();
    } catch (...) {
        // m_log is still null here, so a later start() can try again.
        delete log;
        throw;
    }
    log->setStamped(m_stamped);
    connect(log, &ConsoleLog::failed, this,
            [this, log](const QString &text) { onFailed(log, text); });
    m_log = log;
    tell(QStringLiteral("--- registrando em %1 ---").arg(path));
}

void ConsoleLogger::stop()
{
    if (!m_log)
        return;
    // Cleared before close(): if the last write fails, onFailed() sees a log that is no longer
    // m_log and only passes the error on, without a second deleteLater().
    ConsoleLog *log = std::exchange(m_log, nullptr);
    const QString path = log->path();
    log->close(); // a failure to write the rest is still told
    log->deleteLater();
    tell(QStringLiteral("--- registro em %1 encerrado ---").arg(path));
}

void ConsoleLogger::setStamped(bool on)
{
    m_stamped = on;
    if (m_log)
        m_log->setStamped(on);
}

void ConsoleLogger::onFailed(ConsoleLog *log, const QString &text)
{
    // The log stops; the console and the debug connection go on.
    if (log == m_log) {
        m_log = nullptr;
        // Not deleted at once: failed() is emitted from inside the log's own flush(), which has
        // yet to return.
        log->deleteLater();
        tell(QStringLiteral("--- registro em %1 interrompido ---").arg(log->path()));
    }
    emit failed(text);
}

void ConsoleLogger::tell(const QString &line)
{
    m_link->console()->addLine(line);
}

} // namespace colvetra
