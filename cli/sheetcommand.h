#pragma once

// The sheet command: a sheet of the settings of a ".bk" file or of the board on a port, as a
// PDF, a CSV or an HTML page. A PDF needs fonts: the command runs on a QGuiApplication (see
// cli.cpp), the others do not mind.

#include "cycletiming.h"
#include "remoteoptions.h"

#include <QString>

namespace colvetra::cli {

// Whether the source names a ".bk" file rather than a port: it ends in ".bk" or is a regular
// file (a device is not).
bool isFileSource(const QString &source);

// Makes the sheet of the source's settings in output (its ending says the format, which the
// arguments checked). A board is read as read reads it; nothing is written to it. The output
// is checked before the port opens (opening restarts the board). 0 made, 1 not.
int makeSheet(const QString &source, const QString &output, bool showPassword,
              const CycleTiming &timing, const RemoteOptions &remote);

} // namespace colvetra::cli
