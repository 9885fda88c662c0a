#pragma once

// The main window's control-state rules: which controls the identification switch, the beep
// rotation switches, the operating mode, the logic output and the repeater switch enable or
// show, their captions and bold. They never change a value but for choosing the conventional
// mode when neither mode is chosen.

namespace Ui {
class TfrmPrincipal;
}

namespace colvetra::controlrules {

// Applies every rule to the window's controls as the switches stand now. Choosing the mode
// toggles a switch: a caller that applies the rules on a toggle guards against the call back.
void apply(const Ui::TfrmPrincipal &ui);

} // namespace colvetra::controlrules
