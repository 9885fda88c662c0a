// Adds entries to a history from a process of its own, for the test of two programs adding
// at once: historyappender ROOT KEY COUNT TAG. Each entry's outcome is TAG and its number.

#include "error.h"
#include "history.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const colvetra::history::History history(args.at(1), args.at(2));
    const QByteArray record(55, '0');
    try {
        for (int i = 0; i < args.at(3).toInt(); ++i) {
            history.add(colvetra::history::Kind::Read, QStringLiteral("ttyUSB0"),
                        args.at(4) + QString::number(i), record);
        }
    } catch (const colvetra::Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
