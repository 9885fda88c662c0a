#pragma once

// The console's running log over its life: one ConsoleLog at a time, started on a file the
// user picked and stopped by the user or by a write that fails. While it runs it gets what the
// board link receives and the lines of a lost or regained debug connection; it stamps them
// when stamps are asked for, the log running and those to come; and the console says when a
// log starts, stops or is interrupted.

#include <QObject>
#include <QString>

namespace colvetra {

class BoardLink;
class ConsoleLog;

class ConsoleLogger : public QObject {
    Q_OBJECT
public:
    explicit ConsoleLogger(BoardLink *link, QObject *parent = nullptr);

    // The log running now (object name "consoleLog"); null when none runs.
    ConsoleLog *log() const { return m_log; }
    // Starts a log on path; nothing when one runs. Throws Error with the text the user sees
    // when the file cannot be opened.
    void start(const QString &path);
    // Stops the log; what it holds is written first, and a failure to write it is still told.
    void stop();
    // Whether lines start with their time; off at first.
    void setStamped(bool on);

signals:
    // A log could not be written and has stopped; the text names the file and the cause.
    void failed(const QString &text);

private:
    void onFailed(ConsoleLog *log, const QString &text);
    void tell(const QString &line);

    BoardLink *m_link;
    ConsoleLog *m_log = nullptr;
    bool m_stamped = false;
};

} // namespace colvetra
