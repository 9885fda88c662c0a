#pragma once

// Where the program keeps what lasts between runs: the settings file (the board list and the
// window's preferences) and the data folder (the history and the backups of writes).
//
// Installed, they follow the platform: the settings in "colvetra/colvetra.ini" under the
// user's configuration folder ($XDG_CONFIG_HOME or ~/.config on Linux, %APPDATA% on
// Windows), the data in "colvetra" under the user's data folder ($XDG_DATA_HOME or
// ~/.local/share, %LOCALAPPDATA%). Portable, on Windows only: a file named "portable" beside
// the program, in a folder the user may write, puts both in "dados" beside the program, so a
// copy on a USB stick carries its boards with it.

#include <QString>

namespace colvetra::appfolders {

// The name of the marker file beside the program.
inline constexpr char kPortableMarker[] = "portable";

// The folder the program runs from (QCoreApplication::applicationDirPath()) unless a test
// set another; setProgramFolder(QString()) goes back to the real one.
QString programFolder();
void setProgramFolder(const QString &folder);

// The portable folder ("dados" in programFolder) when the marker stands in programFolder and
// programFolder takes new files; empty otherwise. Looked at on every system: only Windows
// uses it (see isPortable()).
QString portableFolder(const QString &programFolder);

// On Windows, whether portableFolder(programFolder()) is in use; always false elsewhere.
// Decided once per program folder.
bool isPortable();

// The folder of the settings file, and the file itself.
QString settingsFolder();
QString settingsFile();

// The folder of the history and the backups.
QString dataFolder();
// Where writes keep what the board held before them: "backups" in dataFolder().
QString backupFolder();

} // namespace colvetra::appfolders
