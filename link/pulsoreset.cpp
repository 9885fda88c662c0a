#include "pulsoreset.h"

#include "serialport.h"

#include <QThread>

namespace colvetra {

void pulsoReset(SerialPort &port)
{
    port.setDtr(true);
    port.setRts(true);
    QThread::msleep(50);
    port.setDtr(false);
    port.setRts(false);
}

} // namespace colvetra
