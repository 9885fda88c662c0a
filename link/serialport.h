#pragma once

// What the program needs of a serial port, so the cycles and the window can run against a
// real adapter (QtSerialPort) or a fake in tests.

#include "remoteoptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace colvetra {

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // The name to open, as listed in the port box ("ttyUSB0", "COM3" or a full path, or a
    // network address); open() reads it.
    void setDevice(const QString &device) { m_device = device; }
    QString device() const { return m_device; }

    // Opens for exclusive use, empties the driver's queues and raises DTR and RTS. Opening an
    // open port does nothing. Systems differ in what the lines do during an open (Qt on Windows
    // lowers RTS and leaves DTR as the driver had it), so whoever relies on their state sets
    // them after the open, as the read and write cycles do. On failure throws Error with the text
    // "Could not open device <path>" and, on a new line, the cause and what to do, in Portuguese.
    // A port reached over the network may return before it is open (isOpen() still false):
    // it then emits opened() once it is, or failed() when it cannot be opened.
    virtual void open() = 0;
    // Lowers RTS and DTR and closes; closing a closed port does nothing and never throws.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Sends the bytes in order; on a closed port nothing is sent and nothing is thrown.
    virtual void write(const QByteArray &data) = 0;
    // All bytes received and not yet read, possibly none; none on a closed port.
    virtual QByteArray readAll() = 0;

    // Modem control lines; no effect on a closed port, and a device that cannot set them
    // (a pseudo-terminal, some adapters) is not an error.
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;

    // How a network address connects (see RemoteOptions), read at each open. A port that
    // reaches no network has nothing to do with it.
    virtual void setRemoteOptions(const RemoteOptions &options) { Q_UNUSED(options); }

signals:
    // An open() that returned before the port was open has finished opening it.
    void opened();
    // At least one received byte waits to be read.
    void dataReceived();
    // The open port failed (adapter unplugged, read, write or resource error). The port has
    // already closed itself; emitted once per failure, with a Portuguese text for the user.
    void failed(const QString &reason);
    // Something the user should know that is no failure (the port stays as it is), in
    // Portuguese.
    void notice(const QString &text);
    // An open over the network found the server's certificate untrusted: why, with its
    // SHA-256 fingerprint, in Portuguese. failed() follows, with the same text after its
    // first line. Waiting will not mend this, unlike a server that is down.
    void certificateRefused(const QString &text);

private:
    QString m_device;
};

} // namespace colvetra
