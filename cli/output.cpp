#include "output.h"

#include <cstdio>

namespace colvetra::cli {

namespace {

void put(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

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
    put(stdout, bytes);
}

void printOut(const QString &text)
{
    put(stdout, asLine(text));
}

void printOut(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += asLine(line);
    put(stdout, bytes);
}

void printError(const QString &text)
{
    put(stderr, asLine(text));
}

} // namespace colvetra::cli
