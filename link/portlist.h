#pragma once

#include <QString>
#include <QStringList>

namespace colvetra {

// Names of the serial ports present, in the system's order, joined by commas, each a name
// that opens that port. Extra device paths listed in the environment variable
// COLVETRA_EXTRA_PORTS (separated by commas), such as the board simulator's pseudo-terminal,
// are added at the end: a developer aid, since pseudo-terminals are not listed as ports.
QString availablePorts();

// Splits the joined text as the port box wants it: trimmed; split at every comma when there
// is one; otherwise the whole text is one item, or none when it is empty.
QStringList splitPortList(const QString &joined);

} // namespace colvetra
