#pragma once

// Turns Ctrl+C (SIGINT) and SIGTERM into a Qt signal, so a command that runs until
// interrupted ends through its event loop and closes its port. The signal handler only
// writes one byte into a pipe; the rest happens on the event loop. On Windows the console's
// control handler (Ctrl+C, Ctrl+Break, a closed console) posts the signal instead
// (interruptwatcher_windows.cpp).

#include <QObject>

class QSocketNotifier;

namespace colvetra::cli {

class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    // Needs the application object; one watcher at a time.
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    // Whether interrupts come through this watcher: false where Ctrl+C keeps its default.
    bool isWatching() const;
#ifndef Q_OS_WIN
    // Turns readable when an interrupt comes, until the event loop handles it; for code that
    // would otherwise block the loop (see outputstream::writeUnlessInterrupted).
    int descriptor() const
    {
        return m_pipe[0];
    }
#endif

signals:
    void interrupted();

private:
#ifdef Q_OS_WIN
    bool m_watching = false;
#else
    void onReadable();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
#endif
};

} // namespace colvetra::cli
