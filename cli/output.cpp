#include "output.h"

#include "outputstream.h"

namespace colvetra::cli {

namespace {

QByteArray asLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

} // namespace

void writeOut(const QByteArray &bytes)
{
    outputstream::write(outputstream::Stream::Out, bytes);
}

bool writeOutUnlessInterrupted(const QByteArray &bytes, int interruptFd)
{
    return outputstream::writeUnlessInterrupted(bytes, interruptFd);
}

void printOut(const QString &text)
{
    writeOut(asLine(text));
}

void printOut(const QStringList &lines)
{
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
