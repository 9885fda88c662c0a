#pragma once

// The board simulator to go with quickTiming(): its boot delay (from the open to the first
// boot line) at the same fraction, so its boot lines are in before the first tick as they are
// on the board's own timings. Header only: the simulator is linked by the tests that use it.

#include "boardsim.h"
#include "quicktiming.h"

namespace colvetra {

inline BoardSimOptions quickBoard(BoardSimOptions options = {})
{
    options.bootDelayMs /= kQuickDivisor;
    options.chunkDelayMs /= kQuickDivisor;
    return options;
}

} // namespace colvetra
