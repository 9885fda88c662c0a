#pragma once

// The sheet command: a sheet of the settings of a ".bk" file or of the board on a port, as a
// PDF, a CSV or an HTML page. A PDF needs fonts: the command runs on a QGuiApplication (see
// cli.cpp), the others do not mind.

#include "cycletiming.h"
#include "remoteoptions.h"

#include <QString>

namespace colvetra::cli {

// Makes the sheet of the source's settings in output (its ending says the format, which the
// arguments checked). The source is a file as diff tells one (a history's entry too), or a
// port or a board's name, read as read reads it; nothing is written to it. The output
// is checked before the port opens (opening restarts the board). 0 made, 1 not.
int makeSheet(const QString &source, const QString &output, bool showPassword,
              const CycleTiming &timing, const RemoteOptions &given);

} // namespace colvetra::cli
