#pragma once

#include "serialport.h"

#include <QSerialPort>
#include <QTimer>

namespace colvetra {

// SerialPort on a real device through QSerialPort: 8 data bits, no parity, one stop bit,
// no flow control, at the baud rate given.
class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(qint32 baudRate, QObject *parent = nullptr);
    ~QtSerialPort() override;

    void open() override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &data) override;
    QByteArray readAll() override;
    void setDtr(bool on) override;
    void setRts(bool on) override;

    // The path a device name opens ("ttyUSB0" -> "/dev/ttyUSB0"); full paths stay as they are.
    static QString pathOf(const QString &device);
    // How long small arrivals gather before they are handed over, at a baud rate.
    static int gatherMs(qint32 baudRate);

private:
    void onError(QSerialPort::SerialPortError error);
    void onReadyRead();
    void onGathered();
    void drain();
    void drainFlood();
    bool readFloodDirectly();
    qint64 available() const; // bytes read and not yet handed over
    void announceByFirstByte();
    qint64 waitingInDriver() const;

    // How long arrivals gather before the program reads them: 40 ms, less at speeds where
    // that would bring more than 1 KiB (460 bytes at 115200 baud).
    static constexpr int kGatherMs = 40;
    static constexpr qint64 kGatherBytes = 1024;
    static constexpr qint64 kGatherBelow = 512; // bytes; larger arrivals are read at once
    // Bytes read on in a flood, at most: each pass of the event loop costs the console and the
    // log a share of its own, so fewer passes leave more of the processor to reading.
    static constexpr qint64 kFloodBatch = 256 * 1024;
    QTimer m_gather;
    bool m_draining = false; // reading what gathered
    QByteArray m_flood;      // a flood's batch, read past Qt's buffer

    QSerialPort m_port; // a child, so a test can watch its errors
    qint32 m_baudRate;
    bool m_failing = false;
    bool m_settingLines = false; // inside setDtr or setRts
};

} // namespace colvetra
