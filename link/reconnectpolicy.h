#pragma once

// When a lost debug connection is tried again, and what of its failures the user hears. A
// device is looked for every second; a server on the network backs off 1, 2, 4... up to 30 s,
// and a connection that drops again before it worked (it brought the board's output or lived
// ten seconds) does not start that over. An untrusted certificate is told once for each text.
// The board link decides what an attempt is; this says when.

#include <QObject>
#include <QString>

class QTimer;

namespace colvetra {

class ReconnectPolicy : public QObject {
    Q_OBJECT
public:
    explicit ReconnectPolicy(QObject *parent = nullptr);

    // A connection opened by the user: nothing waits, and every refusal is news.
    void restart();
    // The connection is open (the settle timer runs) or closed.
    void connectionOpened();
    void connectionClosed();
    // The connection works: the next loss waits a second again.
    void settled();
    // Schedules the next attempt on device: longer than the last wait when backOff and the
    // device is a network address.
    void schedule(const QString &device, bool backOff);
    // Whatever attempt was scheduled is off.
    void stop();
    // The connection came back: nothing waits, and a refusal later is news again.
    void reconnected();
    // Whether the refusal's text should be told: not when it is the last one told.
    bool isNewRefusal(const QString &text);

    // The retry timer (object name "debugRetry", single shot) and the settle timer ("debugSettle",
    // single shot, ten seconds from each open).
    QTimer *retryTimer() const { return m_retryTimer; }
    QTimer *settleTimer() const { return m_settleTimer; }

signals:
    // The wait is over: time for one attempt.
    void retryDue();

private:
    QTimer *m_retryTimer;
    QTimer *m_settleTimer;
    int m_delayMs = 0;     // the last wait; none since the connection last worked
    QString m_refusalTold; // the last refusal told while waiting
};

} // namespace colvetra
