#pragma once

// A command's output must reach the terminal it was typed in. One file per system.

namespace colvetra {

// POSIX: nothing to do. Windows: the window's program (GUI subsystem) has no console of its
// own, so a command given to it writes to the console it was started from, when there is
// one; colvetra.com, the console companion, has its own and is untouched.
void attachCommandConsole();

} // namespace colvetra
