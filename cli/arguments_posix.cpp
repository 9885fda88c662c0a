#include "cli.h"

#include "nativename.h"

namespace colvetra::cli {

// Every byte as given: a file name that is not UTF-8 must reach the system unchanged.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << nativename::decode(QByteArray(argv[i]));
    return arguments;
}

} // namespace colvetra::cli
