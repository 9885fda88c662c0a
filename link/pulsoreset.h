#pragma once

namespace colvetra {

class SerialPort;

// Restarts the board through the modem lines of an open port: DTR on, RTS on, 50 ms, DTR off,
// RTS off. The wait blocks the calling thread on purpose: the board must see a clean pulse.
void pulsoReset(SerialPort &port);

} // namespace colvetra
