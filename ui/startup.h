#pragma once

#include "frmprincipal.h"

#include <memory>

namespace colvetra {

// Names the program for the platform: its task-bar entry and the title of its message boxes.
// Called before the application object exists.
void nameApplication();

// Every text of the program is Portuguese, so Qt's own texts (file dialogs, standard buttons,
// the edits' context menus) are too, whatever the user's language: loads Qt's Brazilian
// Portuguese translations once the application object exists. False when they are missing.
bool installTranslations();

// The program's windows as it starts, after the translations and the descriptions for
// assistive tools are installed: the main window first, whose closing ends the program,
// then the About window, hidden until the "Sobre" menu asks for it.
std::unique_ptr<TfrmPrincipal> createWindows(TfrmPrincipal::Dependencies dependencies = {});

} // namespace colvetra
