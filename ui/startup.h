#pragma once

#include "frmprincipal.h"

#include <memory>

namespace colvetra {

// Names the program for the platform: its task-bar entry and the title of its message boxes.
// Called before the application object exists.
void nameApplication();

// The program's windows as it starts: the main window first, whose closing ends the program,
// then the About window, hidden until the "Sobre" menu asks for it.
std::unique_ptr<TfrmPrincipal> createWindows(TfrmPrincipal::Dependencies dependencies = {});

} // namespace colvetra
