#pragma once

// A stand-in for the controller board on a pseudo-terminal, for development and for the
// end-to-end tests. The program opens the pseudo-terminal's device path as it would open a
// USB-serial adapter; the simulator restarts at each open, prints its boot lines with its
// stored record among them, answers "[" with "RXCfgOK", takes the next record's worth of bytes
// as a new record (see BoardCore), and keeps a log of everything it received.

#include "boardcore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <random>

namespace colvetra {

// How the simulated board behaves; the defaults are a healthy board.
struct BoardSimOptions {
    QByteArray record;          // stored record at start; empty = BoardSim::defaultRecord()
    bool answers = true;        // false: "[" is never acknowledged and no record is taken
    bool lowerCaseAck = false;  // acknowledge with "rxcfgok"
    bool ackInBoot = false;     // the acknowledgement is already among the boot lines
    bool damagesRecord = false; // stores a record with its TOT's last digit changed
    bool ignoresRecord = false; // acknowledges and takes a record, but keeps its old one
    int recordLine = 2;         // boot line (1 = first) that carries the record
    int chunkSize = 0;          // bytes per write of the output; 0 = all at once
    int chunkDelayMs = 0;       // pause between two writes
    int noiseLines = 0;         // lines of random printable text just before the record
    int noiseBytes = 0;         // random bytes (no CR or LF) before the first boot line
    int hangUpAfter = -1;       // remove the device after this many boot bytes; -1 = never
    int bootDelayMs = 200;      // from the open to the first boot byte (reset and start-up)
    quint32 seed = 1;           // for the noise
};

// Everything received, across all opens.
struct BoardSimLog {
    QByteArray bytes;          // every byte, in arrival order
    int requests = 0;          // "[" received while not taking a record
    QList<QByteArray> records; // every record's worth of bytes taken, stored or not
    int opens = 0;             // opens of the port, each one a restart
};

class BoardSim : public QObject {
    Q_OBJECT
public:
    explicit BoardSim(const BoardSimOptions &options = {}, QObject *parent = nullptr);
    ~BoardSim() override;

    // The record of a board with every setting at its default.
    static QByteArray defaultRecord() { return BoardCore::defaultRecord(); }
    // Whether the board stores these bytes as its record: record::kLength printable ASCII
    // characters.
    static bool isStorable(const QByteArray &record) { return BoardCore::isStorable(record); }

    // Creates the pseudo-terminal and starts watching for opens. False (with errorString())
    // when the system gives none.
    bool start();
    // The device path the program opens ("/dev/pts/N"); empty before start().
    QString devicePath() const { return m_path; }
    QString errorString() const { return m_error; }

    // The boot output the next start will print, line breaks included, without the noise.
    QByteArray bootOutput() const;
    QByteArray storedRecord() const { return m_board.record; }
    const BoardSimLog &log() const { return m_log; }
    bool isPortOpen() const { return m_portOpen; }
    bool hasHungUp() const { return m_hungUp; }

signals:
    void portOpened();  // the program opened the port: the board restarts
    void portClosed();  // the program closed it
    void bootPrinted(); // the whole boot output has been written
    void received(const QByteArray &bytes);
    void requestReceived();
    void recordReceived(const QByteArray &record, bool stored);
    void hungUp(); // the device is gone, as an unplugged adapter

private:
    void poll();
    void onOpened();
    void onClosed();
    void onBytes(const QByteArray &bytes);
    void boot();
    void send(const QByteArray &bytes);
    void flush();
    void hangUp();
    QByteArray noiseLine();

    BoardSimOptions m_options;
    BoardCore m_board; // what it prints and how it takes a record
    BoardSimLog m_log;
    std::mt19937 m_random;

    int m_master = -1;
    QString m_path;
    QString m_error;
    bool m_portOpen = false;
    bool m_hangingUp = false; // the output has stopped; the hang-up follows shortly
    bool m_hungUp = false;

    QTimer m_watch;           // polls the pseudo-terminal's master
    QTimer m_bootTimer;       // the boot delay
    QTimer m_chunkTimer;      // pauses between pieces of output
    QByteArray m_pending;     // output not yet written
    qsizetype m_bootLeft = 0; // bytes of m_pending that are boot output
    qsizetype m_bootSent = 0; // boot bytes written since the open
};

} // namespace colvetra
