#pragma once

// What assistive tools (screen readers) see of the program's own widgets, beyond what Qt
// tells of them by itself:
// - an up-down is a spin box with a value, its limits and the actions to step it;
// - the link label is a link that can be pressed;
// - the main window counts an open pop-up menu among its children. Qt leaves menus out of a
//   widget's children and pop-up windows out of the application's, so a context menu would
//   otherwise be announced when it opens but could not be found by walking the tree.

namespace Ui {
class TfrmPrincipal;
}

namespace colvetra {

// Installs the accessibility factory once; later calls do nothing.
void installAccessibility();

// Names the main window's edits, up-downs and lists for screen readers after the caption the
// window shows beside or above each (the setting's label from the record's field table,
// where the window shows that), ties each caption to its control, and puts the link after
// the left column in the Tab order.
void describeControls(Ui::TfrmPrincipal &ui);

} // namespace colvetra
