#pragma once

// The history of a board on the command line: the list of its entries, and an entry named as
// "PLACA@N" wherever a .bk file is read (show, diff, write).

#include "history.h"

#include <QString>

namespace colvetra::cli {

// The history of a key (a board's name, or a port: "/dev/ttyUSB0" and "ttyUSB0" are one),
// where the program keeps it, with that port's older backups offered in it.
history::History historyOf(const QString &board);

// Lists the entries newest first, one a line: number, time, kind, outcome, port and the
// entry's file, separated by tabs; or their JSON. Damaged index lines are reported on
// standard error. 0, or 1 when the index cannot be read.
int listHistory(const QString &board, bool json);

// The file an operand names: an existing file is itself; "PLACA@N" that is no file is the
// history's entry N (1 the newest, as listHistory() numbers them). Throws Error when there is
// no such entry. Anything else is returned as it is.
QString entryFile(const QString &operand);

// Whether entryFile() takes the operand for a history's entry: "PLACA@N" that is no file.
bool namesEntry(const QString &operand);

} // namespace colvetra::cli
