#pragma once

// The controller board as the program sees it, apart from the line it is reached on: what it
// prints when it starts, its stored record among those lines, and how it takes a new record
// ("[" answered with "RXCfgOK", then the next record::kLength bytes). The simulator plays it
// on a pseudo-terminal and the tests' FakeBoard on a fake serial port, so both boards are the
// same board. The record's length and the default record come from the record's table.

#include <QByteArray>
#include <QList>
#include <functional>

namespace colvetra {

struct BoardCore {
    enum class Store {
        Keep,   // stores a record as received
        Damage, // stores it with the TOT's last digit changed (damaged on the line or in memory)
        Ignore, // acknowledges, takes it and keeps its old record
    };

    QByteArray record;       // what the board holds and prints at start
    bool showsRecord = true; // its record is among its boot lines
    bool answers = true;     // false: "[" is never acknowledged and no record is taken
    bool lowerCaseAck = false;
    bool ackInBoot = false; // the acknowledgement is already among the boot lines
    Store store = Store::Keep;
    int recordLine = 2; // boot line (1 = first) that carries the record

    // Called with what the board sends back (the acknowledgement).
    std::function<void(const QByteArray &bytes)> send;
    // Called for each "[" received while no record is being taken.
    std::function<void()> requested;
    // Called with each record's worth of bytes taken, and whether the board stored it.
    std::function<void(const QByteArray &record, bool stored)> taken;

    // The record of a board with every setting at its default, with the build's password.
    static QByteArray defaultRecord();
    // Whether the board stores these bytes as its record: record::kLength printable ASCII
    // characters.
    static bool isStorable(const QByteArray &record);

    // The lines printed at start, each ending in CR LF; the noise lines come just before the
    // record, the last one first.
    QByteArray bootOutput(const QList<QByteArray> &noise = {}) const;
    // The board starts and prints bootOutput(): one that announces the acknowledgement among
    // its boot lines takes a record straight away.
    void start();
    // The line was opened or closed: no record is being taken, a half-received one is lost.
    void cancelRecord();
    // Bytes from the program, in order.
    void receive(const QByteArray &bytes);

private:
    QByteArray m_incoming; // the record being received
    bool m_takingRecord = false;
};

} // namespace colvetra
