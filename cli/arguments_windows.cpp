#include "cli.h"

#include <windows.h>

#include <shellapi.h>

namespace colvetra::cli {

// argv holds the arguments in the system's ANSI code page, which cannot spell every file
// name: they are taken as the system received them, in UTF-16.
QStringList argumentsOf(int, char *[])
{
    QStringList arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(list[i]);
    LocalFree(list);
    return arguments;
}

} // namespace colvetra::cli
