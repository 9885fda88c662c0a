#pragma once

// The files the program is pointed at must be regular files. Reading a FIFO would wait for a
// writer for ever and reading a device may never end; writing "over" a device, FIFO or socket
// would replace the node or feed whatever listens on it. These checks are shared by every
// file the program reads whole or writes, from the window and the command line alike.

#include "error.h"

#include <QByteArray>
#include <QString>

namespace colvetra::regularfile {

// Reads a whole file. It is opened without blocking and must be a regular file (a symbolic
// link to one is followed) of at most limit bytes: a folder, FIFO, device or socket is refused
// before anything is read, a larger file after limit + 1 bytes. Throws Error with the text
// "Não foi possível ler o arquivo "PATH": CAUSE.", CAUSE being tooLarge for a larger file.
QByteArray read(const QString &path, qint64 limit, const QString &tooLarge);

// Throws Error ("Não foi possível gravar o arquivo "PATH": é um dispositivo, não um arquivo
// comum. ...") when path names something that exists and is not a regular file: a folder,
// FIFO, device or socket, or a file of the kernel's (/proc, /sys and the like, which look
// like regular files but change the running system). A symbolic link is followed: one to a
// regular file is written through, as the file itself would be. A new name, or one the
// system cannot look up, passes: the write itself reports those. Nothing is opened.
void checkWriteTarget(const QString &path);

#ifndef Q_OS_WIN
// Whether the open file (an O_PATH descriptor will do) lies on one of the kernel's file
// systems, as checkWriteTarget() refuses them.
bool isSystemFile(int fd);
#endif

enum class WriteMode {
    Replace, // saved whole through a new file beside it: the folder must take new files
    Append,  // an existing file grows; only a new one needs its folder
};

// checkWriteTarget(), and that the user may write there: an existing file must be writable,
// a new name's folder must exist and take new files (and so must an existing file's, to be
// replaced). Throws Error ("Não foi possível gravar o arquivo "PATH": CAUSE.") naming the
// cause. Meant for before anything else starts, such as a port whose opening restarts the
// board; nothing is opened or created.
void checkWritable(const QString &path, WriteMode mode);

// Why a file could not be written, in the user's words, from the system's error number; empty
// for a number with no such text.
QString writeCause(int code);

#ifdef Q_OS_WIN
// The stream part of a name ("x.bk:hidden" writes to a stream of x.bk that Windows shows
// nowhere): from the first colon after any "\\?\" and drive "C:" to the end of that name,
// such as ":hidden"; empty when there is none. read() and checkWriteTarget() refuse such names.
QString streamPart(const QString &path);
// "o nome tem uma parte de fluxo (":hidden"), que o Windows esconde"
QString streamCause(const QString &stream);
// The path as Qt takes it: "\\?\C:\..." as "C:\..." and "\\?\UNC\server\..." as
// "\\server\...". Qt reads a colon after the prefix as a stream, and adds the prefix itself
// to every path it opens. Any other path is returned as it is.
QString qtPath(const QString &path);
#endif

} // namespace colvetra::regularfile
