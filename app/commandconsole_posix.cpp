#include "commandconsole.h"

namespace colvetra {

void attachCommandConsole() {}

} // namespace colvetra
