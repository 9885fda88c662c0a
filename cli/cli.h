#pragma once

// The command line: what main() does with arguments other than none or a file to open.

#include "cycletiming.h"
#include "invocation.h"

namespace colvetra::cli {

// The arguments as Qt strings, before any application object exists.
QStringList argumentsOf(int argc, char *argv[]);

// Prints the usage, the version or a usage error (exit status 2) and returns the exit status;
// or runs the command on a QCoreApplication of its own (no display needed; sheet's is a
// QGuiApplication on the offscreen platform, for the PDF's fonts) and ends the
// process with the command's status, without waiting for Qt's look-up threads. The board
// commands run on the board's own timings; only the tests give others.
int run(const Invocation &invocation, int &argc, char *argv[],
        const CycleTiming &timing = CycleTiming());

} // namespace colvetra::cli
