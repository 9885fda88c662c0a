#pragma once

// A plain POSIX client of the simulator's device, as any serial terminal would open it:
// raw mode, queues emptied at open, every arrival read and time-stamped on the event loop.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

class PtyClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PtyClient() override;

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes);

    // Everything received since the last open, and when: milliseconds since that open.
    QByteArray received() const { return m_received; }
    QList<qint64> arrivalTimes() const { return m_arrivals; }
    // The device hung up under us (read gave end of file or EIO).
    bool hungUp() const { return m_hungUp; }
    QString errorString() const { return m_error; }

private:
    void readReady();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QElapsedTimer m_clock;
    QByteArray m_received;
    QList<qint64> m_arrivals;
    bool m_hungUp = false;
    QString m_error;
};
