/*
 * Reads settings from .bk files or history entries and prints them, or the differences between two
 * sets, as text or JSON. valuesOf() does the loading and throws Error; showFile() and diffFiles()
 * turn that into a message and status 1 or 2. printDifferences() takes values already read, so
 * their source does not matter to it.
 */
#include "filecommands.h"

#include "configfile.h"
#include "historycommands.h"
#include "invocation.h"
#include "nativename.h"
#include "output.h"
#include "settingsdiff.h"
#include "settingstext.h"

namespace colvetra::cli {

bool namesFile(const QString &operand)
{
    return looksLikeConfigFile(operand) || namesEntry(operand);
}

record::Values valuesOf(const QString &operand)
{
    const QString path = entryFile(operand);
    try {
        return configfile::load(path).values;
    } catch (const Error &error) {
        const QString name = nativename::shown(path);
        // The name is added only when missing, so a message "X" for a.bk becomes "a.bk: X" and
        // never names the file twice.
        if (error.text().contains(name))
            throw;
        throw Error(QStringLiteral("%1: %2").arg(name, error.text()));
    }
}

int showFile(const QString &path, bool json)
{
    try {
        const record::Values values = valuesOf(path);
        if (json)
            writeOut(settingsJson(values));
        else
            printOut(settingLines(values));
        return 0;
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
}

int printDifferences(const record::Values &a, const record::Values &b, bool json)
{
    if (json) {
        writeOut(differencesJson(a, b));
        return settingsdiff::between(a, b).isEmpty() ? 0 : 1;
    }
    const QStringList lines = differenceLines(a, b);
    printOut(lines);
    return lines.isEmpty() ? 0 : 1;
}

int diffFiles(const QString &a, const QString &b, bool json)
{
    try {
        // Both sides load before anything is printed, so a failure on the second leaves no partial
        // output.
        const record::Values left = valuesOf(a);
        const record::Values right = valuesOf(b);
        return printDifferences(left, right, json);
    } catch (const Error &error) {
        printError(error.text());
        return 2;
    }
}

} // namespace colvetra::cli
