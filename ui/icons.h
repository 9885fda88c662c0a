#pragma once

// The pictures of the load and save buttons, drawn for this program at run time.

#include <QPixmap>

namespace colvetra::icons {

// An orange folder, open, with a sheet of paper showing.
QPixmap openFolder(int size = 32);
// A black floppy disk with its metal shutter and white label.
QPixmap floppyDisk(int size = 32);

} // namespace colvetra::icons
