#pragma once

// Keeping a record as a new ".bk" backup in a folder that only the user can change. A backup
// never replaces a file, and never goes through a symbolic link someone left at its name: the
// bytes reach the disk under a temporary name and the file is then named by a rename that
// refuses to replace whatever is at the new name.

#include "error.h"

#include <QByteArray>
#include <QString>

namespace colvetra::backupfile {

// Saves the record as a ".bk" file (as configfile::write lays it out) in folder, readable by
// the user alone, under name or, when that is taken (by anything, a dangling symbolic link
// included), under name with "-2", "-3"... before ".bk". Returns the file's path once the
// file and its name are synced to the disk.
//
// A missing folder is made, readable by the user alone. A folder that is a symbolic link,
// belongs to another user or can be written by the group or others is refused. Any failure
// throws Error with a Portuguese text naming the folder or the file and the cause, and leaves
// no file behind.
QString save(const QString &folder, const QString &name, const QByteArray &record);

} // namespace colvetra::backupfile
