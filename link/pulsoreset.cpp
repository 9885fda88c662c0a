/*
 * Holds both modem lines on for pulseMs milliseconds and leaves both off on return.
 */
#include "pulsoreset.h"

#include "serialport.h"

#include <QThread>

namespace colvetra {

void pulsoReset(SerialPort &port, int pulseMs)
{
    port.setDtr(true);
    port.setRts(true);
    QThread::msleep(pulseMs);
    port.setDtr(false);
    port.setRts(false);
}

} // namespace colvetra
