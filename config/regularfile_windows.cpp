#include "regularfile.h"

#include "filetext.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace colvetra::regularfile {

using namespace filetext;

namespace {

// Why a file could not be opened or read, in the user's words.
QString readCause(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return text(Cause::Missing);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return text(Cause::FileFolderMissing);
    case ERROR_ACCESS_DENIED:
        return text(Cause::NoReadPermission);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return text(Cause::InUse);
    case ERROR_FILENAME_EXCED_RANGE:
        return text(Cause::NameTooLong);
    case ERROR_INVALID_NAME:
        return text(Cause::InvalidName);
    case ERROR_CANT_RESOLVE_FILENAME:
        return text(Cause::LinkLoop);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_IO_DEVICE:
        return text(Cause::IoError);
    default:
        return systemError(long(code));
    }
}

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// A name Windows gives to a device in every folder ("NUL", "COM1.bk", "con .txt"), or a path
// in the device namespace ("\\.\COM1"): opening it would reach the device, not a file.
bool namesDevice(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\")) || native.startsWith(QLatin1String("\\\\?\\")))
        return true;
    QString base = native.mid(native.lastIndexOf(QLatin1Char('\\')) + 1);
    base = base.left(base.indexOf(QLatin1Char('.'))); // "COM1.bk" is COM1 too
    base = base.left(base.indexOf(QLatin1Char(':'))); // and so is "NUL:"
    base = base.trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits Windows accepts.
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar last = base.at(3);
        return (last >= QLatin1Char('1') && last <= QLatin1Char('9')) || last == QChar(0xb9) ||
               last == QChar(0xb2) || last == QChar(0xb3);
    }
    return false;
}

// Closes the handle however the read ends.
struct Handle {
    HANDLE handle;
    ~Handle() { CloseHandle(handle); }
};

} // namespace

QByteArray read(const QString &path, qint64 limit, const QString &tooLarge)
{
    const auto refuse = [&path](const QString &why) { return Error(readRefusal(path, why)); };
    // A device such as a COM port may never end, nor answer at all: refused by its name before
    // anything opens it.
    if (namesDevice(path))
        throw refuse(text(Cause::Device));
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const DWORD attributes = GetFileAttributesW(wide(native));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw refuse(text(Cause::Folder));
    const HANDLE handle =
        CreateFileW(wide(native), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw refuse(readCause(GetLastError()));
    const Handle closer{handle};

    // The open file itself is asked, so it cannot be swapped between the check and the read.
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_PIPE)
        throw refuse(text(Cause::Pipe));
    if (type != FILE_TYPE_DISK)
        throw refuse(text(Cause::Device));

    // What is read is limited, not what the size says: a file may grow.
    QByteArray content(qsizetype(limit + 1), Qt::Uninitialized);
    qint64 total = 0;
    while (total < content.size()) {
        DWORD got = 0;
        if (!ReadFile(handle, content.data() + total, DWORD(content.size() - total), &got, nullptr))
            throw refuse(readCause(GetLastError()));
        if (got == 0)
            break;
        total += got;
    }
    if (total > limit)
        throw refuse(tooLarge);
    content.truncate(qsizetype(total));
    return content;
}

void checkWriteTarget(const QString &path)
{
    QString why;
    if (namesDevice(path)) {
        why = text(Cause::Device);
    } else {
        const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        const DWORD attributes = GetFileAttributesW(wide(native));
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        why = text(Cause::Folder);
    }
    throw Error(writeTargetRefusal(path, why));
}

QString writeCause(int code)
{
    switch (DWORD(code)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return text(Cause::DiskFull);
    case ERROR_FILE_TOO_LARGE:
        return text(Cause::TooLarge);
    case ERROR_WRITE_PROTECT:
        return text(Cause::ReadOnlyDisk);
    case ERROR_ACCESS_DENIED:
        return text(Cause::NoWritePermission);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return text(Cause::InUse);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return text(Cause::FolderMissing);
    case ERROR_DIRECTORY:
        return text(Cause::NotAFolder);
    case ERROR_FILENAME_EXCED_RANGE:
        return text(Cause::NameTooLong);
    case ERROR_INVALID_NAME:
        return text(Cause::InvalidName);
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
        return text(Cause::IoError);
    default:
        return QString();
    }
}

// What can be asked without writing: a read-only file, and a folder that is not there.
// Whether a folder takes new files is only known by making one, which the save reports.
void checkWritable(const QString &path, WriteMode mode)
{
    Q_UNUSED(mode);
    checkWriteTarget(path);
    const QFileInfo info(path);
    const DWORD attributes =
        GetFileAttributesW(wide(QDir::toNativeSeparators(info.absoluteFilePath())));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw Error(writeRefusal(path, text(Cause::NoWritePermission)));
        return;
    }
    const DWORD folder = GetFileAttributesW(wide(QDir::toNativeSeparators(info.absolutePath())));
    if (folder == INVALID_FILE_ATTRIBUTES)
        throw Error(writeRefusal(path, text(Cause::FolderMissing)));
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY))
        throw Error(writeRefusal(path, text(Cause::NotAFolder)));
}

} // namespace colvetra::regularfile
