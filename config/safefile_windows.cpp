#include "safefile.h"

#include "filetext.h"
#include "regularfile.h"
#include "widestring.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <windows.h>

namespace colvetra::safefile {

namespace {

Error failure(const QString &path, const QString &cause, bool existed)
{
    QString text = filetext::writeRefusal(path, cause);
    if (existed)
        text += QStringLiteral(" O arquivo que já existia não foi alterado.");
    return Error(text);
}

// The cause from the system's last error when it is one the user can act on, else Qt's text
// after what was being done.
QString describe(DWORD code, const QFileDevice &file, const char *stage)
{
    const QString cause = regularfile::writeCause(int(code));
    if (!cause.isEmpty())
        return cause;
    const QString qt = file.errorString();
    if (qt.isEmpty() || qt == QLatin1String("Unknown error"))
        return QString::fromUtf8(stage);
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(stage), qt);
}

// Why the temporary file could not be made: the folder and the old file are asked directly.
QString openCause(const QString &path, DWORD saved, const QSaveFile &file)
{
    const QFileInfo info(path);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const DWORD attributes = GetFileAttributesW(wide(folder));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return regularfile::writeCause(ERROR_PATH_NOT_FOUND);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return regularfile::writeCause(ERROR_DIRECTORY);
    if (info.isFile() && !info.isWritable())
        return QStringLiteral("o arquivo é somente leitura");
    return describe(saved, file, "o arquivo não pôde ser criado");
}

} // namespace

void write(const QString &path, const QByteArray &bytes, Access access)
{
    // A device name ("NUL", "COM1.bk"), a stream ("x.bk:hidden") or a folder is refused before
    // anything is opened.
    regularfile::checkWriteTarget(path);
    // A new file takes the rights of its folder, which in the user's profile are the user's
    // own: OwnerOnly asks nothing more here.
    Q_UNUSED(access);
    const QString target = regularfile::qtPath(path);
    const bool existed = QFileInfo(target).isFile();
    QSaveFile file(target);
    SetLastError(0);
    if (!file.open(QIODevice::WriteOnly)) {
        const DWORD saved = GetLastError();
        throw failure(path, openCause(target, saved, file), existed);
    }

    // write() only buffers and commit() would rename even after a failed flush: every byte
    // must be on its way to the disk before the old file is replaced.
    SetLastError(0);
    const bool written = file.write(bytes) == bytes.size();
    DWORD saved = GetLastError();
    bool flushed = false;
    if (written) {
        SetLastError(0);
        flushed = file.flush();
        saved = GetLastError();
    }
    if (!written || !flushed || file.error() != QFileDevice::NoError) {
        const QString cause = describe(saved, file, "erro de gravação");
        file.cancelWriting();
        throw failure(path, cause, existed);
    }
    SetLastError(0);
    if (!file.commit()) {
        saved = GetLastError();
        throw failure(path, describe(saved, file, "não foi possível concluir"), existed);
    }
}

} // namespace colvetra::safefile
