#pragma once

// A board link on fake serial ports, with a board played on the first one, for the tests of
// the cycles and of what drives them:
//
//   LinkHarness h(testData("other.record"));  // the settings a write sends
//   h.board.record = testData("default.record");
//   h.link->startWrite("ttyUSB0");
//   h.finishWrite();                           // fires the due timers until the write ends
//   h.events;  // {"confirmed:Novas configurações gravadas!\n..."}

#include "boardcore.h"
#include "boardlink.h"
#include "fakeserialport.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

namespace colvetra {

// The board behind a fake port: the simulator's board core (what it prints, how it takes a
// record) on a fake serial port. It restarts at the end of each reset pulse (RTS lowered after
// the program raised it) and prints its boot lines, its record among them; it answers "[" with
// "RXCfgOK" and takes the record's worth of bytes that follow as its new record. Its record
// starts empty.
struct FakeBoard : BoardCore {
    bool bootsOnReset = true;          // prints its boot lines when a reset pulse ends
    bool showsRecordAfterStore = true; // its record is among its boot lines after a write
    // Boots slowly (3.6 s after the open, as over a slow remote link): the boot lines of the
    // first restart come only after "[" went out, just before its answer.
    bool bootsSlowly = false;
    QList<QByteArray> recordsTaken;
    int restarts = 0;

    void attach(FakeSerialPort *port);

private:
    FakeSerialPort *m_port = nullptr;
    bool m_bootHeld = false;
    bool m_inReset = false; // RTS raised by the pulse, not lowered yet
};

class LinkHarness {
public:
    // The link runs on the board's timings unless others are given.
    explicit LinkHarness(const QByteArray &settingsRecord = QByteArray(),
                         const CycleTiming &timing = CycleTiming());
    ~LinkHarness();

    BoardLink *link;
    FakeSerialPort *port1 = nullptr; // the board's port, 9600 baud
    FakeSerialPort *port2 = nullptr; // the debug port, 115200 baud
    FakeBoard board;
    QTemporaryDir backups;

    QByteArray settingsRecord; // what the settings hold; parsed each time they are asked for
    QString settingsError;     // when set, the settings throw it instead
    int settingsCalls = 0;

    // What the link reported, in order: "read:<record>", "confirmed:<text>", "refused:<text>",
    // "failed:<text>", "debugFailed:<text>", "history:<text>".
    QStringList events;
    QList<BoardLink::Activity> activities;

    // Fires the write cycle's next due timer; its name, or empty when none is active.
    QString tickWrite();
    // Fires the due timers until the write ends; the names of the timers fired.
    QStringList finishWrite(int maxTicks = 20);
    // Fires "connect" until the read ends; the number of ticks.
    int finishRead(int maxTicks = 10);
    // The backup files the writes kept, by name.
    QStringList backupFiles() const;
    // The device's history, newest first: "<kind>:<outcome>" ("write:conferida").
    QStringList historyOf(const QString &device) const;
};

} // namespace colvetra
