#pragma once

// The commands on .bk files, which need no board: show and diff.

#include "record.h"

#include <QString>

namespace colvetra::cli {

// The settings a file holds, as loading it in the window takes them: its first 55
// characters. A history's entry ("PLACA@N", see entryFile()) is its file. Throws Error naming
// the file.
record::Values valuesOf(const QString &operand);

// Whether a command that takes a file or a port (diff, sheet) takes the operand for a file:
// one ending in ".bk" or naming a regular file (see looksLikeConfigFile()), or a history's
// entry. Anything else is a port or a board's name.
bool namesFile(const QString &operand);

// Prints every setting of the file, or its JSON; 0, or 1 when the file cannot be read.
int showFile(const QString &path, bool json);

// Prints the settings that differ, one a line ("label: A → B") or as JSON; 0 when none
// does, 1 when some do.
int printDifferences(const record::Values &a, const record::Values &b, bool json);

// Prints the settings that differ between two files; 0 when none does, 1 when some do, 2
// when a file cannot be read.
int diffFiles(const QString &a, const QString &b, bool json);

} // namespace colvetra::cli
