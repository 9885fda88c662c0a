#pragma once

// How bytes reach standard output and standard error on this system; one file per system.

#include <QByteArray>

namespace colvetra::cli {
class InterruptWatcher;
}

namespace colvetra::cli::outputstream {

enum class Stream { Out, Error };

// Writes the UTF-8 bytes at once, all of them. A write to standard output that fails is
// remembered (see outputError()), and nothing more goes there after it.
void write(Stream stream, const QByteArray &bytes);

// The system's error number of the first write to standard output that failed (a full disk,
// say); 0 while none has. A reader that went away (a closed pipe) is no such failure: what
// it would have read is dropped without a word, as other programs do.
long outputError();

// As write(Stream::Out, ...), but gives up when the watcher sees an interrupt while standard
// output takes nothing: false (false too once standard output failed).
bool writeUnlessInterrupted(const QByteArray &bytes, const InterruptWatcher &interrupts);

#ifdef Q_OS_WIN
// For the console's control handler, on its own thread: a write blocked on a full pipe is
// cancelled and every later one given up.
void interruptWrites();
#endif

} // namespace colvetra::cli::outputstream
