#pragma once

#include "cycletiming.h"

namespace colvetra {

class SerialPort;

// Restarts the board through the modem lines of an open port: DTR on, RTS on, the pulse
// (50 ms on the board), DTR off, RTS off. The wait blocks the calling thread on purpose: the
// board must see a clean pulse.
void pulsoReset(SerialPort &port, int pulseMs = CycleTiming().resetPulseMs);

} // namespace colvetra
