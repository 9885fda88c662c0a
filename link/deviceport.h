#pragma once

#include "remoteoptions.h"
#include "serialport.h"

namespace colvetra {

class QtSerialPort;
class RemoteSerialPort;

// The port the program opens by name: a device ("ttyUSB0", "/dev/pts/3", "COM3") through
// QtSerialPort, or a network address ("rfc2217://HOST:PORT", "rfc2217s://HOST:PORT") through
// RemoteSerialPort. Which one is chosen at each open(), from the device set just before.
class DevicePort : public SerialPort {
    Q_OBJECT
public:
    explicit DevicePort(qint32 baudRate, QObject *parent = nullptr);
    ~DevicePort() override;

    void open() override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &data) override;
    QByteArray readAll() override;
    void setDtr(bool on) override;
    void setRts(bool on) override;

    // How a network address connects; passed to the remote port, now and when it is made.
    void setRemoteOptions(const RemoteOptions &options) override;
    const RemoteOptions &remoteOptions() const { return m_remoteOptions; }

    // The port the last open() went through; null before the first.
    SerialPort *active() const { return m_active; }

private:
    void adopt(SerialPort *port);

    qint32 m_baudRate;
    RemoteOptions m_remoteOptions;
    QtSerialPort *m_local = nullptr;      // made at the first open of a device
    RemoteSerialPort *m_remote = nullptr; // made at the first open of an address
    SerialPort *m_active = nullptr;
};

} // namespace colvetra
