#pragma once

// The board simulator behind a network server (ser2net). It restarts when the server opens its
// pseudo-terminal, which stands for the reset pulse a real board gets once the program's port
// is open, and prints its boot lines a boot delay later. Over the network the program's open
// goes on after the server's: the TLS handshake, the telnet negotiation, and the purge of the
// server's queues that ends it, one more trip away. Boot lines that reach the server just
// before the purge are emptied with it, and the test that waits for them fails. That open
// takes tens of milliseconds, a few hundred on a busy machine behind a relay, and does not
// shrink with the ticks: the boot delay here outlasts it, whatever timings the cycles run on.

#include "boardsim.h"

namespace colvetra {

constexpr int kSiteBootDelayMs = 400;

// oneWayDelayMs: what a relay between the program and the server adds each way; the
// negotiation and the purge cross it twice.
inline BoardSimOptions siteBoard(BoardSimOptions options = {}, int oneWayDelayMs = 0)
{
    options.bootDelayMs = kSiteBootDelayMs + 4 * oneWayDelayMs;
    return options;
}

} // namespace colvetra
