/*
 * Checks that the output can be written, then takes the settings from a file or from a board and
 * saves them as a sheet. A file's values are at hand at once; a board's reach saveSheet() through
 * the callback given to readSettings(). An Error caught at any stage here is printed and ends the
 * command with 1, before the next stage starts.
 */
#include "sheetcommand.h"

#include "boardcommands.h"
#include "filecommands.h"
#include "output.h"
#include "regularfile.h"
#include "sheet.h"

namespace colvetra::cli {

namespace {

int saveSheet(const QString &output, const record::Values &values, const sheet::Context &context)
{
    try {
        sheet::save(output, values, context);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    return 0;
}

} // namespace

int makeSheet(const QString &source, const QString &output, bool showPassword,
              const CycleTiming &timing, const RemoteOptions &given)
{
    try {
        regularfile::checkWritable(output, regularfile::WriteMode::Replace);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    sheet::Context context;
    context.showPassword = showPassword;
    if (namesFile(source)) {
        record::Values values;
        try {
            values = valuesOf(source);
        } catch (const Error &error) {
            printError(error.text());
            return 1;
        }
        // The context's port, board and when keep their initial values for a file.
        return saveSheet(output, values, context);
    }
    ResolvedPort target;
    try {
        target = resolveOperand(source, given);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    context.port = target.port;
    context.board = target.boardName;
    return readSettings(target, timing, 1, [&](const QByteArray &, const record::Values &values) {
        // Set in the callback, so the sheet bears the time the values arrived.
        context.when = QDateTime::currentDateTime();
        return saveSheet(output, values, context);
    });
}

} // namespace colvetra::cli
