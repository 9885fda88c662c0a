#include "backupfile.h"

#include "configfile.h"
#include "filetext.h"
#include "regularfile.h"
#include "widestring.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace colvetra::backupfile {

namespace {

// How many names are tried before giving up: the time's name and its "-2" to "-99".
constexpr int kNames = 99;

QString causeOf(DWORD code)
{
    const QString cause = regularfile::writeCause(int(code));
    return cause.isEmpty() ? filetext::systemError(long(code)) : cause;
}

Error fileFailure(const QString &path, DWORD code)
{
    return Error(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                     .arg(path, causeOf(code)));
}

Error linkFailure(const QString &folder)
{
    return Error(QStringLiteral("A pasta das cópias de segurança \"%1\" é um link (link simbólico "
                                "ou junção), e por segurança não é usada. Apague o link (a pasta "
                                "é criada de novo na próxima gravação) ou troque-o por uma pasta "
                                "sua.")
                     .arg(folder));
}

// Closes the handle it holds when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = handle;
    }
    // Gives the handle up, for the caller to close.
    HANDLE release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE m_handle;
};

// Opens the folder, making it when it is not there, and holds it open without leave to
// delete or rename it, so it cannot be swapped for a link while the backup is written. A
// folder that is a reparse point (a symbolic link or a junction) would send the backup
// elsewhere: refused.
HANDLE openFolder(const QString &folder)
{
    const QString native = QDir::toNativeSeparators(folder);
    DWORD attributes = GetFileAttributesW(wide(native));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD missing = GetLastError();
        if ((missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) ||
            !QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (!CreateDirectoryW(wide(native), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS))
            throw Error(QStringLiteral("Não foi possível criar a pasta %1.").arg(folder));
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: the link itself is opened, not where it leads.
    Handle dir(CreateFileW(wide(native), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (dir.get() == INVALID_HANDLE_VALUE) {
        throw Error(QStringLiteral("Não foi possível abrir a pasta \"%1\": %2.")
                        .arg(folder, causeOf(GetLastError())));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(dir.get(), &info)) {
        throw Error(QStringLiteral("Não foi possível abrir a pasta \"%1\": %2.")
                        .arg(folder, causeOf(GetLastError())));
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        throw linkFailure(folder);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Error(QStringLiteral("\"%1\" não é uma pasta.").arg(folder));
    return dir.release();
}

QString numbered(const QString &name, int n)
{
    if (n == 1)
        return name;
    return name.chopped(3) + QStringLiteral("-%1.bk").arg(n);
}

// Writes every byte and flushes them to the disk; the error, or 0.
DWORD writeAll(HANDLE file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(file, bytes.constData() + done, DWORD(bytes.size() - done), &put, nullptr))
            return GetLastError();
        done += put;
    }
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

} // namespace

QString save(const QString &folderPath, const QString &name, const QByteArray &record)
{
    // "bk:hidden" would be made as a folder, or as a stream no one sees: refused first.
    if (const QString stream = regularfile::streamPart(folderPath + QLatin1Char('/') + name);
        !stream.isEmpty()) {
        throw Error(QStringLiteral("Não foi possível gravar a cópia de segurança na pasta \"%1\": "
                                   "%2. Nada foi gravado; escolha uma pasta sem dois-pontos.")
                        .arg(folderPath, regularfile::streamCause(stream)));
    }
    const QString folder = QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
    const Handle dir(openFolder(folder));
    const QDir where(folder);
    const QByteArray bytes = configfile::encode(record) + "\r\n";

    // CREATE_NEW never opens what is there, a link included: a taken name is passed over for
    // the next one. The file is private to its folder's owner by the folder's inherited rights.
    for (int n = 1; n <= kNames; ++n) {
        const QString candidate = where.filePath(numbered(name, n));
        const QString native = QDir::toNativeSeparators(candidate);
        Handle file(CreateFileW(wide(native), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            throw fileFailure(candidate, code);
        }
        // The backup counts as made only once every byte is on the disk; a half-written one
        // is not left behind.
        const DWORD code = writeAll(file.get(), bytes);
        if (code != 0) {
            file.reset();
            DeleteFileW(wide(native));
            throw fileFailure(candidate, code);
        }
        return candidate;
    }
    throw Error(QStringLiteral("Não foi possível gravar a cópia de segurança na pasta \"%1\": "
                               "os nomes %2 a %3 já estão em uso.")
                    .arg(folder, name, numbered(name, kNames)));
}

} // namespace colvetra::backupfile
