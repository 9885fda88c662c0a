#pragma once

// Saving a file so that a failure never costs the file that was there: the bytes go to a
// temporary file beside it, which replaces the old one only once every byte has reached it.
//
// Not QSaveFile, for three things it does not give: a private file (0600) from the moment it
// is created, without changing the process's umask under other threads; a sync of the folder
// after the rename, so the new name survives a power cut; and causes the user can read, from
// the system's error number (disk full, read-only, no permission) in Portuguese, where Qt has
// an English text. (Qt 6.4's commit() also renames after a flush that failed.) The Windows
// save uses QSaveFile with those checks around it.

#include "error.h"

#include <QByteArray>
#include <QString>

namespace colvetra::safefile {

enum class Access {
    Default,   // as a new file gets by default, or as the replaced file had it
    OwnerOnly, // readable and writable by the user alone (0600) from its creation on
};

// Writes bytes to path, replacing any file there, and syncs the folder so that the new name
// survives a power cut. On any failure the old file stays byte-identical, no temporary file is
// left behind and Error is thrown with a Portuguese text naming the file and the cause (disk
// full, file too large, read-only file system, no permission, a folder where no new file can
// be created...). A folder, FIFO, device or socket at path is refused before anything is
// opened and stays as it was (regularfile::checkWriteTarget).
void write(const QString &path, const QByteArray &bytes, Access access = Access::Default);

} // namespace colvetra::safefile
