#pragma once

// Qt's own warnings that can reach the operator of a command, in English: the one about a
// serial port's lock dated in the future is said again in Portuguese; any other goes out as
// Qt prints it.

namespace colvetra::cli {

// Installs the handler for the rest of the process; before the application object exists.
void translateQtMessages();

} // namespace colvetra::cli
