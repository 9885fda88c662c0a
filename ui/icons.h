#pragma once

// The pictures of the load and save buttons, drawn for this program at run time. They are
// painted at whatever size and pixel density they are shown at, so they stay sharp on a
// high-density screen. On a dark palette they are drawn with light edges so they stand out.

#include <QIcon>
#include <QPixmap>

namespace colvetra::icons {

// An orange folder, open, with a sheet of paper showing.
QPixmap openFolder(int size = 32, bool dark = false);
// A black floppy disk with its metal shutter and white label.
QPixmap floppyDisk(int size = 32, bool dark = false);

// The same pictures as icons painted on demand at any size.
QIcon openFolderIcon(bool dark = false);
QIcon floppyDiskIcon(bool dark = false);

// Whether a palette is a dark one: its window colour darker than its text.
bool isDark(const QPalette &palette);

} // namespace colvetra::icons
