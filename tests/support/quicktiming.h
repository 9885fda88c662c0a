#pragma once

// The board's timings at a quarter, for the real-time tests against the board simulator: a
// confirmed write takes about 2 s instead of 8. What the cycles do at each tick is the same;
// only the waits between ticks are shorter. One write per transport runs on the board's own
// timings (the colvetra program itself, tst_cliboard and tst_remotecli), as the proof that
// those work.

#include "cycletiming.h"

namespace colvetra {

constexpr int kQuickDivisor = 4;

inline CycleTiming quickTiming()
{
    const CycleTiming board;
    CycleTiming quick;
    quick.firstTickMs = board.firstTickMs / kQuickDivisor;
    quick.tickMs = board.tickMs / kQuickDivisor;
    quick.closingDelayMs = board.closingDelayMs / kQuickDivisor;
    quick.verifyDelayMs = board.verifyDelayMs / kQuickDivisor;
    quick.resetPulseMs = board.resetPulseMs / kQuickDivisor;
    return quick; // the give-up is a count of ticks, and stays
}

} // namespace colvetra
