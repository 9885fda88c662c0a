#pragma once

// Binds the record's fields to the window's controls: a table here names the control that
// holds each setting, and the field's kind says how that control is read and set. The
// controls stay the only store of the settings.

#include "record.h"

class QWidget;

namespace colvetra::settingsbinding {

// The object name of the control that holds the setting (the first button of a radio pair);
// null when no control is bound to it.
const char *objectName(record::Setting setting);

// Fills the lists under root with their fields' items and selects each one's default, and
// gives both buttons of each radio pair their captions: the form itself holds none of them.
void fillChoices(QWidget *root);

// Reads every setting from the controls found under root. The password comes first: when a
// record cannot carry it, Error(record::passwordMessage()) is thrown and no other control is
// read. Up-downs are read through UpDown::position(), so an edited or out-of-range value is
// brought within the limits and written back to its edit.
record::Values read(QWidget *root);

// Sets every control under root from the values: check boxes, radio pairs, the callsign,
// list indexes (an index beyond the list, or below -1, leaves the list as it was; -1 clears
// it), up-down positions (shown unchanged, even outside the limits), the "Rab:" edit and the
// password.
void write(QWidget *root, const record::Values &values);

} // namespace colvetra::settingsbinding
