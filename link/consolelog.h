#pragma once

// The console's running log: what the ports receive from when it starts, appended to a file
// the user picked, so hours of debug output survive the scrollback and the program. The bytes
// go as received (the board's UTF-8, its own line breaks); with stamps on, each line starts
// with the local time its first byte was read ("14:25:01.123 "). Held in memory for at most a
// second (or 64 KiB), so a crash or an unplug loses little. The board prints its DTMF
// password among its boot lines: a new file is the user's alone (0600).

#include "appendfile.h"
#include "linestamper.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace colvetra {

class ConsoleLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushMs = 1000;
    static constexpr qsizetype kMaxHeld = 64 * 1024;

    explicit ConsoleLog(const QString &path, QObject *parent = nullptr);
    ~ConsoleLog() override; // writes what it holds

    QString path() const { return m_file.path(); }
    // Opens the file for appending (a folder, device, FIFO... refused first). Throws Error with
    // the text the user sees.
    void open();
    bool isOpen() const { return m_file.isOpen(); }

    // Whether lines start with their time; off at first.
    void setStamped(bool on) { m_stamped = on; }
    bool isStamped() const { return m_stamped; }
    // The time a byte is taken to be read at; the local time now unless a test says otherwise.
    std::function<QDateTime()> clock;

    // Bytes the console received.
    void write(const QByteArray &bytes);
    // A line of the program's own (a lost connection...), on a line of its own.
    void addLine(const QString &line);
    // Writes what is held. The timer (object name "consoleLogFlush", running while the log
    // is open) calls it every second. A write that fails closes the log and emits failed().
    void flush();
    // Writes what is held and closes; nothing is written after.
    void close();
    QTimer *flushTimer() const { return m_flushTimer; }

signals:
    // The log could not be written and has stopped; the text names the file and the cause.
    void failed(const QString &text);

private:
    LineStamper::Clock stampClock() const; // none while lines are not stamped
    void flushWhenFull();

    AppendFile m_file;
    QTimer *m_flushTimer;
    QByteArray m_held;
    bool m_stamped = false;
    LineStamper m_stamper;
};

} // namespace colvetra
