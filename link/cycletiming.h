#pragma once

// The fixed timings of the read and write cycles and of the reset pulse, kept together so they
// are given to the board link as one value. The defaults are the board's own and the only
// values the program itself uses; the end-to-end tests give the link a fraction of them.

namespace colvetra {

struct CycleTiming {
    // The write's first tick after start-up: the board finishes its boot lines before "[".
    int firstTickMs = 2000;
    // Every other tick of the read, the write and the read-back after a write.
    int tickMs = 1000;
    // From the record (or the give-up) to the closing restart of a write.
    int closingDelayMs = 2000;
    // The port stays closed this long after the closing restart, before the read-back.
    int verifyDelayMs = 1000;
    // Ticks without an answer before a cycle gives up.
    int giveUpAfter = 4;
    // How long DTR and RTS hold the board in reset.
    int resetPulseMs = 50;
};

} // namespace colvetra
