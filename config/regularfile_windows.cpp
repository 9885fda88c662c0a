#include "regularfile.h"

#include "filetext.h"
#include "widestring.h"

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

constexpr QLatin1String kVerbatim("\\\\?\\");

bool startsWithDrive(const QString &text)
{
    return text.size() >= 2 && text.at(0).unicode() < 0x80 && text.at(0).isLetter() &&
           text.at(1) == QLatin1Char(':');
}

// What follows "\\?\" in a path to a file: a drive ("C:\..."), a share ("UNC\server\...") or
// a volume without a drive letter ("Volume{...}\...").
bool isVerbatimFile(const QString &native)
{
    const QString rest = native.mid(kVerbatim.size());
    if (startsWithDrive(rest) && rest.size() >= 3 && rest.at(2) == QLatin1Char('\\'))
        return true;
    if (rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
        return rest.size() > 4;
    if (rest.startsWith(QLatin1String("Volume{"), Qt::CaseInsensitive)) {
        const qsizetype close = rest.indexOf(QLatin1String("}\\"));
        return close > 0 && close + 2 < rest.size();
    }
    return false;
}

// A name Windows keeps for a device in every folder: "NUL", "COM1.bk", "con .txt", "NUL:".
bool isReservedName(QString name)
{
    name = name.left(name.indexOf(QLatin1Char('.'))); // "COM1.bk" is COM1 too
    name = name.left(name.indexOf(QLatin1Char(':'))); // and so is "NUL:"
    name = name.trimmed().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"),    QStringLiteral("PRN"),
                                      QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                      QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(name))
        return true;
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits Windows accepts.
    if (name.size() == 4 &&
        (name.startsWith(QLatin1String("COM")) || name.startsWith(QLatin1String("LPT")))) {
        const QChar last = name.at(3);
        return (last >= QLatin1Char('1') && last <= QLatin1Char('9')) || last == QChar(0xb9) ||
               last == QChar(0xb2) || last == QChar(0xb3);
    }
    return false;
}

// A reserved name in every folder ("NUL", "COM1.bk"), or a path in the device namespace
// ("\\.\COM1", "\\?\COM1"): opening it would reach the device, not a file.
//
// "\\?\" is also the ordinary form of a long path: "\\?\C:\..." and "\\?\UNC\..." are files.
// After that prefix Windows skips its own name parsing and hands the name to the file system
// as it is, so no reserved name is looked for: "\\?\C:\dir\NUL" is a file named NUL. It is
// read as one; see checkWriteTarget() for writing it.
bool namesDevice(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\")))
        return true;
    if (native.startsWith(kVerbatim))
        return !isVerbatimFile(native);
    return isReservedName(native.mid(native.lastIndexOf(QLatin1Char('\\')) + 1));
}

// In a "\\?\" path, the first name that Windows' own parsing would read otherwise: a reserved
// name at the end, a name ending in a dot or a blank (which that parsing drops), "." or "..";
// empty when there is none.
QString verbatimOnlyName(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (!native.startsWith(kVerbatim))
        return QString();
    const QStringList names = native.mid(kVerbatim.size()).split(QLatin1Char('\\'));
    for (qsizetype i = 1; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) ||
            (i == names.size() - 1 && isReservedName(name)))
            return name;
    }
    return QString();
}

// The path as CreateFileW takes it. A "\\?\" path is already whole, and Qt would drop what
// only the prefix allows (a trailing dot, a reserved name).
QString nativeAbsolute(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(kVerbatim))
        return native;
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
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
    const QString stream = streamPart(path);
    if (!stream.isEmpty())
        throw refuse(streamCause(stream));
    const QString native = nativeAbsolute(path);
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
    } else if (const QString stream = streamPart(path); !stream.isEmpty()) {
        throw Error(writeRefusal(path, streamCause(stream)) +
                    QStringLiteral(" Nada foi gravado; escolha um nome sem dois-pontos."));
    } else if (const QString name = verbatimOnlyName(path); !name.isEmpty()) {
        // Such a file is read, but a save goes through Qt, which hands the name to Windows'
        // parsing without the prefix, where it would reach the device or another name.
        throw Error(writeRefusal(path, QStringLiteral("o Windows reserva o nome \"%1\" (nomes de "
                                                      "dispositivo, ou terminados em ponto ou "
                                                      "espaço)")
                                           .arg(name)) +
                    QStringLiteral(" Nada foi gravado; escolha outro nome."));
    } else {
        const QString native = nativeAbsolute(path);
        const DWORD attributes = GetFileAttributesW(wide(native));
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        why = text(Cause::Folder);
    }
    throw Error(writeTargetRefusal(path, why));
}

QString streamPart(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(kVerbatim))
        native.remove(0, kVerbatim.size());
    // A drive's colon ("C:\...", "C:x.bk") names the drive, not a stream.
    const qsizetype from = startsWithDrive(native) ? 2 : 0;
    const qsizetype colon = native.indexOf(QLatin1Char(':'), from);
    if (colon < 0)
        return QString();
    const qsizetype end = native.indexOf(QLatin1Char('\\'), colon);
    return native.mid(colon, end < 0 ? -1 : end - colon);
}

QString qtPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (!native.startsWith(kVerbatim))
        return path;
    const QString rest = native.mid(kVerbatim.size());
    if (startsWithDrive(rest))
        return rest;
    if (rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
        return QStringLiteral("\\\\") + rest.mid(4);
    return path;
}

QString streamCause(const QString &stream)
{
    return QStringLiteral("o nome tem uma parte de fluxo (\"%1\"), que o Windows esconde")
        .arg(stream);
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
