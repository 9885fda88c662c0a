#pragma once

// The commands' two streams: results on standard output, errors on standard error, both
// UTF-8 and written at once (a pipe or a log sees each line as it happens). A file name that
// is not UTF-8 is shown with its odd bytes escaped ("\xff": see nativename).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace colvetra::cli {

class InterruptWatcher;

void writeOut(const QByteArray &bytes);
// As writeOut, but when standard output takes nothing (a pager that stopped reading) it waits
// only until the watcher sees an interrupt, and then drops what is left: false. Ctrl+C must
// end the program even then.
bool writeOutUnlessInterrupted(const QByteArray &bytes, const InterruptWatcher &interrupts);
void printOut(const QString &text); // adds a line break when the text lacks one
void printOut(const QStringList &lines);
void printError(const QString &text); // adds a line break when the text lacks one

// Whether standard output failed (a full disk: see outputstream::outputError()), and what the
// user is told then: "colvetra: não foi possível escrever na saída padrão: CAUSE."
bool outputFailed();
QString outputFailureText();

} // namespace colvetra::cli
