/*
 * Appends to a file through a Windows handle, kept in m_fd as an integer. open() runs check()
 * before it creates or opens anything, append() writes through the handle, and close() gives it
 * back. Failures pass through causeOf(), which prefers the program's own wording and falls back to
 * the system's text for the code.
 */
#include "appendfile.h"

#include "filetext.h"
#include "regularfile.h"
#include "widestring.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace colvetra {

namespace {

QString causeOf(DWORD code)
{
    const QString cause = regularfile::writeCause(int(code));
    return cause.isEmpty() ? filetext::systemError(long(code)) : cause;
}

QString nativeOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

HANDLE handleOf(qintptr fd)
{
    return reinterpret_cast<HANDLE>(fd);
}

} // namespace

void AppendFile::check() const
{
    regularfile::checkWriteTarget(m_path);
    const QString native = nativeOf(m_path);
    if (GetFileAttributesW(wide(native)) != INVALID_FILE_ATTRIBUTES) {
        // Asking for the right to append, without touching the file, tells whether it may be.
        const HANDLE probe =
            CreateFileW(wide(native), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            throw failure(causeOf(GetLastError()));
        CloseHandle(probe);
        return;
    }
    const DWORD missing = GetLastError();
    // Only a missing last name goes on as a new file. A missing folder on the way gives
    // ERROR_PATH_NOT_FOUND and is thrown here.
    if (missing != ERROR_FILE_NOT_FOUND)
        throw failure(causeOf(missing));
    // A new file: its folder must exist.
    const DWORD folder = GetFileAttributesW(wide(nativeOf(QFileInfo(m_path).absolutePath())));
    if (folder == INVALID_FILE_ATTRIBUTES)
        throw failure(causeOf(ERROR_PATH_NOT_FOUND));
    if (!(folder & FILE_ATTRIBUTE_DIRECTORY))
        throw failure(causeOf(ERROR_DIRECTORY));
}

void AppendFile::open()
{
    if (isOpen())
        return;
    // Must come first: OPEN_ALWAYS below creates the file when the name is free.
    check();
    // FILE_APPEND_DATA alone: every write lands at the end, whoever else writes the file.
    const HANDLE handle =
        CreateFileW(wide(nativeOf(m_path)), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw failure(causeOf(GetLastError()));
    // The name may lead elsewhere since check(). The handle is not in m_fd yet, so close() would
    // not release it: it is closed here.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw failure(filetext::text(filetext::Cause::NotRegular));
    }
    m_fd = reinterpret_cast<qintptr>(handle);
}

void AppendFile::append(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(handleOf(m_fd), bytes.constData() + done, DWORD(bytes.size() - done), &put,
                       nullptr)) {
            // Taken before close(), since CloseHandle() may set another code.
            const DWORD code = GetLastError();
            close();
            throw failure(causeOf(code));
        }
        // WriteFile() may take fewer bytes than asked; the loop sends the rest.
        done += put;
    }
}

void AppendFile::close()
{
    if (m_fd >= 0)
        CloseHandle(handleOf(m_fd));
    // -1 means closed, so the destructor's close() after a failed append() does nothing.
    m_fd = -1;
}

} // namespace colvetra
