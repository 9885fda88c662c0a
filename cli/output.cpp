/*
 * Turns text into UTF-8 lines and hands them to outputstream, which writes them and remembers a
 * failure of standard output. Text passes through asLine(), which escapes and ends it; writeOut()
 * sends its bytes unchanged.
 */
#include "output.h"

#include "filetext.h"
#include "nativename.h"
#include "outputstream.h"
#include "regularfile.h"

namespace colvetra::cli {

namespace {

QByteArray asLine(const QString &text)
{
    QByteArray bytes = nativename::shown(text).toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

} // namespace

void writeOut(const QByteArray &bytes)
{
    outputstream::write(outputstream::Stream::Out, bytes);
}

bool writeOutUnlessInterrupted(const QByteArray &bytes, const InterruptWatcher &interrupts)
{
    return outputstream::writeUnlessInterrupted(bytes, interrupts);
}

void printOut(const QString &text)
{
    writeOut(asLine(text));
}

void printOut(const QStringList &lines)
{
    // The lines are gathered first and go out in a single call.
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += asLine(line);
    writeOut(bytes);
}

void printError(const QString &text)
{
    outputstream::write(outputstream::Stream::Error, asLine(text));
}

} // namespace colvetra::cli

namespace colvetra::cli {

bool outputFailed()
{
    return outputstream::outputError() != 0;
}

QString outputFailureText()
{
    // Call this only once outputFailed() is true: the sentence reports a failure whatever the code
    // is.
    const long code = outputstream::outputError();
    QString cause = regularfile::writeCause(int(code));
    // The system's own wording serves when writeCause() has none for the code.
    if (cause.isEmpty())
        cause = filetext::systemError(code);
    return QStringLiteral("colvetra: não foi possível escrever na saída padrão: %1.").arg(cause);
}

} // namespace colvetra::cli
