#pragma once

// A serial port for tests, with no device behind it. It records what the program does to it
// and lets the test play the board and the adapter:
//
//   FakeSerialPort port;
//   port.setOpenError("Could not open device /dev/ttyUSB0\n...");  // next opens throw this
//   port.receive("boot line\r\n");   // bytes from the board: queued, dataReceived emitted
//   port.unplug("adapter gone");    // closes the port and emits failed() once
//   port.log();      // {"open", "dtr1", "rts1", "dtr0", "rts0", "write:[", "close"}
//   port.written();  // every byte written, in order
//
// The log holds one entry per open and close that took effect and per setDtr/setRts on the
// open port ("dtr1", "rts0"...); the raising on open and the lowering on close are part of
// "open" and "close" (dtr()/rts() show the lines' state). Writes are logged as "write:" and
// the bytes as Latin-1. Calls that have no effect on a closed port are not logged.
//
// The port opens with both lines raised, as on Linux, or as Qt 6.4 leaves them on Windows:
//
//   port.setLinesAfterOpen(true, false);  // DTR as the driver had it, RTS lowered
//   port.lines();  // {"open:10", "00", "10", "11", "01", "00", "close"}: the levels, DTR first

#include "serialport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace colvetra {

class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    void write(const QByteArray &data) override;
    QByteArray readAll() override;
    void setDtr(bool on) override;
    void setRts(bool on) override;

    // Makes open() return before the port is open, as a port reached over the network does;
    // finishOpening() then opens it and emits opened().
    void setOpensLater(bool later) { m_opensLater = later; }
    void finishOpening();
    // A port opening in the background that cannot be opened: failed(reason) is emitted.
    void failOpening(const QString &reason);
    // How open() leaves DTR and RTS; both raised unless set otherwise.
    void setLinesAfterOpen(bool dtr, bool rts)
    {
        m_dtrAfterOpen = dtr;
        m_rtsAfterOpen = rts;
    }
    // Makes every following open() throw Error(text) until called with an empty text.
    void setOpenError(const QString &text) { m_openError = text; }
    // Bytes arriving from the board: queued for readAll() and dataReceived emitted. A closed
    // port receives nothing, so they are dropped then.
    void receive(const QByteArray &bytes);
    // The adapter vanishes: an open port closes and failed(reason) is emitted once.
    void unplug(const QString &reason);
    // Called with each write on the open port, after it is recorded (e.g. to answer "[").
    std::function<void(const QByteArray &data)> onWrite;
    // Called with each entry added to the log, after it is added (e.g. "rts0" ends a reset).
    std::function<void(const QString &entry)> onLog;

    QStringList log() const { return m_log; }
    // The lines' levels as the board sees them, "DTR RTS" as two digits, one entry per change
    // (a call that leaves them as they are adds none); "open:" and the levels the open left,
    // and "close" (which lowers both), mark the opens and closes.
    QStringList lines() const { return m_lines; }
    int count(const QString &entry) const { return m_log.count(entry); }
    QByteArray written() const { return m_written; }
    void clearLog()
    {
        m_log.clear();
        m_lines.clear();
        m_written.clear();
    }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    QByteArray pending() const { return m_received; }

private:
    void log(const QString &entry);
    QString levels() const;

    QString m_openError;
    QStringList m_log;
    QStringList m_lines;
    QByteArray m_written;
    QByteArray m_received;
    bool m_open = false;
    bool m_opensLater = false;
    bool m_opening = false;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_dtrAfterOpen = true;
    bool m_rtsAfterOpen = true;
};

} // namespace colvetra
