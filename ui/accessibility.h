#pragma once

// What assistive tools (screen readers) see of the program's own widgets, beyond what Qt
// tells of them by itself:
// - an up-down is a spin box with a value, its limits and the actions to step it;
// - the link label is a link that can be pressed;
// - the main window counts an open pop-up menu among its children. Qt leaves menus out of a
//   widget's children and pop-up windows out of the application's, so a context menu would
//   otherwise be announced when it opens but could not be found by walking the tree.

namespace colvetra {

// Installs the accessibility factory once; later calls do nothing.
void installAccessibility();

} // namespace colvetra
