#pragma once

// File names as the system stores them: on Linux a name is bytes, and not every name a user
// has is valid UTF-8 (a Latin-1 "ção" written years ago). A name given on the command line is
// kept as a QString in which each byte that is not part of valid UTF-8 stands as one of the
// code points U+DC80 to U+DCFF, which valid UTF-8 can never hold; the system's calls get the
// very bytes back through encode(). Qt's own file classes would change such a name, so the
// code that opens user-named files uses encode() and the system's calls.

#include <QByteArray>
#include <QString>

namespace colvetra::nativename {

// The bytes of a name, as given: valid UTF-8 is decoded, every other byte is kept escaped.
QString decode(const QByteArray &bytes);
// The bytes decode() was given: escaped bytes go back as they were, the rest as UTF-8.
QByteArray encode(const QString &name);
// The folder a name (as encode() gives it) is in: "." for a bare name, "/" at the root.
QByteArray folderOf(const QByteArray &name);
// The name for a person to read: each escaped byte shown as "\xFF".
QString shown(const QString &name);

} // namespace colvetra::nativename
