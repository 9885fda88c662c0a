#include "sheetcommand.h"

#include "boardcommands.h"
#include "filecommands.h"
#include "output.h"
#include "regularfile.h"
#include "sheet.h"

#include <QFileInfo>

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

bool isFileSource(const QString &source)
{
    return source.endsWith(QLatin1String(".bk"), Qt::CaseInsensitive) || QFileInfo(source).isFile();
}

int makeSheet(const QString &source, const QString &output, bool showPassword,
              const CycleTiming &timing, const RemoteOptions &remote)
{
    try {
        regularfile::checkWritable(output, regularfile::WriteMode::Replace);
    } catch (const Error &error) {
        printError(error.text());
        return 1;
    }
    sheet::Context context;
    context.showPassword = showPassword;
    if (isFileSource(source)) {
        record::Values values;
        try {
            values = valuesOf(source);
        } catch (const Error &error) {
            printError(error.text());
            return 1;
        }
        return saveSheet(output, values, context);
    }
    context.port = source;
    return readSettings(source, timing, remote, 1,
                        [&](const QByteArray &, const record::Values &values) {
                            context.when = QDateTime::currentDateTime();
                            return saveSheet(output, values, context);
                        });
}

} // namespace colvetra::cli
