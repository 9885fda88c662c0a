#pragma once

// The commands that keep the board list: boards, boards add, boards edit and boards remove.
// They work on the settings file the window uses (see appfolders::settingsFile()).

#include "invocation.h"

namespace colvetra::cli {

// Lists the boards, one a line: name, port, authority, certificate, key and note, separated
// by tabs ("-" for what a board has not); with json, a JSON array with fixed keys. 0, or 1 when
// the settings file cannot be read.
int listBoards(bool json);
// Add, change or remove a board and save the list: 0, or 1 after saying why not.
int addBoard(const Invocation &invocation);
int editBoard(const Invocation &invocation);
int removeBoard(const Invocation &invocation);

} // namespace colvetra::cli
