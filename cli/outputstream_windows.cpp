#include "outputstream.h"

#include "interruptwatcher.h"

#include <QString>

#include <atomic>
#include <windows.h>

namespace colvetra::cli::outputstream {

namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_writing{false};
std::atomic<HANDLE> g_writer{nullptr};
std::atomic<long> g_outputError{0};
std::atomic<bool> g_readerGone{false};

bool outputClosed()
{
    return g_outputError != 0 || g_readerGone;
}

// Remembers why standard output failed; a pipe whose reader went away is no error to report.
void outputFailed(DWORD code)
{
    if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) {
        g_readerGone = true;
    } else if (code != ERROR_OPERATION_ABORTED) { // a write cancelled by an interrupt
        long none = 0;
        g_outputError.compare_exchange_strong(none, long(code));
    }
}

// A console takes text as UTF-16 (its code page may not be UTF-8); a file or a pipe takes
// the UTF-8 bytes as they are.
bool put(HANDLE handle, const QByteArray &bytes, bool interruptible)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return true; // no such stream (a program started without a console)
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const QString text = QString::fromUtf8(bytes);
        const auto *data = reinterpret_cast<const wchar_t *>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD put = 0;
            if (!WriteConsoleW(handle, data, DWORD(std::min<qsizetype>(left, 8192)), &put,
                               nullptr) ||
                put == 0)
                return false;
            data += put;
            left -= put;
        }
        return true;
    }
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (interruptible && g_interrupted)
            return false;
        DWORD put = 0;
        // Cancelled by interruptWrites() when it blocks on a pipe nobody reads.
        if (!WriteFile(handle, data, DWORD(std::min<qsizetype>(left, 4096)), &put, nullptr))
            return false;
        data += put;
        left -= put;
    }
    return true;
}

} // namespace

void write(Stream stream, const QByteArray &bytes)
{
    if (stream == Stream::Error) {
        put(GetStdHandle(STD_ERROR_HANDLE), bytes, false);
        return;
    }
    if (!outputClosed() && !put(GetStdHandle(STD_OUTPUT_HANDLE), bytes, false))
        outputFailed(GetLastError());
}

long outputError()
{
    return g_outputError;
}

bool writeUnlessInterrupted(const QByteArray &bytes, const InterruptWatcher &interrupts)
{
    if (!interrupts.isWatching()) {
        write(Stream::Out, bytes);
        return !outputClosed();
    }
    if (g_interrupted || outputClosed())
        return false;
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    g_writer = self;
    g_writing = true;
    const bool done = put(GetStdHandle(STD_OUTPUT_HANDLE), bytes, true);
    if (!done && !g_interrupted)
        outputFailed(GetLastError());
    g_writing = false;
    g_writer = nullptr;
    if (self)
        CloseHandle(self);
    return done && !g_interrupted;
}

void interruptWrites()
{
    g_interrupted = true;
    // The write may start just after a cancel: tried again for a while.
    for (int i = 0; i < 20 && g_writing; ++i) {
        if (const HANDLE writer = g_writer)
            CancelSynchronousIo(writer);
        Sleep(50);
    }
}

} // namespace colvetra::cli::outputstream
