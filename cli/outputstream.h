#pragma once

// How bytes reach standard output and standard error on this system; one file per system.

#include <QByteArray>

namespace colvetra::cli::outputstream {

enum class Stream { Out, Error };

// Writes the UTF-8 bytes at once, all of them.
void write(Stream stream, const QByteArray &bytes);

// As write(Stream::Out, ...), but gives up when an interrupt comes while standard output
// takes nothing: false. interruptFd is InterruptWatcher::descriptor().
bool writeUnlessInterrupted(const QByteArray &bytes, int interruptFd);

#ifdef Q_OS_WIN
// For the console's control handler, on its own thread: a write blocked on a full pipe is
// cancelled and every later one given up.
void interruptWrites();
#endif

} // namespace colvetra::cli::outputstream
