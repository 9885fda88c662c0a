#include "commandconsole.h"

#include <windows.h>

namespace colvetra {

void attachCommandConsole()
{
    // Redirected streams (a file, a pipe) are kept; only missing ones go to the console.
    if (GetStdHandle(STD_OUTPUT_HANDLE) && GetStdHandle(STD_ERROR_HANDLE))
        return;
    if (GetConsoleWindow() == nullptr)
        AttachConsole(ATTACH_PARENT_PROCESS);
}

} // namespace colvetra
