#pragma once

// What the read and the write cycles share: the board's port, opened at the start and closed
// at the end, a count of ticks, and a store of their own fed with what that port received
// since the cycle started. The console shows everything (files loaded, the debug
// connection), so a cycle never searches the console: only its own port's bytes, wrapped into
// rows exactly as the console wraps them.

#include "cycletiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace colvetra {

class ConsoleBuffer;
class SerialPort;

class BoardCycle : public QObject {
    Q_OBJECT
public:
    BoardCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
               QObject *parent = nullptr);
    ~BoardCycle() override;

    bool isRunning() const { return m_running; }
    const CycleTiming &timing() const { return m_timing; }
    // Timer ticks counted in the current step (the read cycle zeroes it when it ends).
    int ticks() const { return m_ticks; }
    // What the cycle's port received since the cycle (or its current step) started.
    const ConsoleBuffer &received() const { return *m_received; }

    // Bytes the cycle's port received; the board link passes them on while the cycle runs.
    void receive(const QByteArray &bytes);
    // The port failed while open: ends a running cycle and reports the reason once.
    virtual void portFailed(const QString &reason) = 0;

signals:
    void runningChanged(bool running);

protected:
    // Opens the port on the device and calls then() once it is open, with DTR and RTS both
    // down: at once for a local port, later for one that opens in the background. Throws Error
    // when the open fails at once; a later failure reaches portFailed().
    void openPort(const QString &device, std::function<void()> then);
    // The record the board printed among its boot lines: a row of exactly the record's
    // length among the second to fifth rows, blanks trimmed; the last such row wins. Empty
    // when there is none (yet).
    QString recordAmongBootLines() const;
    void clearReceived();
    void setRunning(bool running);

    SerialPort *m_port;
    ConsoleBuffer *m_console; // what the user sees
    const CycleTiming m_timing;
    int m_ticks = 0;

private:
    void onOpened();
    void lowerLines();

    ConsoleBuffer *m_received;
    std::function<void()> m_whenOpen;
    bool m_running = false;
    bool m_listening = false; // from the open on: the board answers the reset pulse at once
};

} // namespace colvetra
