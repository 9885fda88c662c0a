#include "interruptwatcher.h"

#include "outputstream.h"

#include <atomic>
#include <windows.h>

namespace colvetra::cli {

namespace {

std::atomic<InterruptWatcher *> g_watcher{nullptr};
HANDLE g_ended = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        return FALSE;
    }
    if (InterruptWatcher *watcher = g_watcher)
        QMetaObject::invokeMethod(watcher, &InterruptWatcher::interrupted, Qt::QueuedConnection);
    outputstream::interruptWrites();
    // A closed console window ends the process once this returns: the event loop is given a
    // moment to close the port and the log first.
    if (event == CTRL_CLOSE_EVENT && g_ended)
        WaitForSingleObject(g_ended, 4000);
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    g_watcher = this;
    g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Otherwise Ctrl+C simply ends the program.
    m_watching = SetConsoleCtrlHandler(onControl, TRUE);
}

bool InterruptWatcher::isWatching() const
{
    return m_watching;
}

InterruptWatcher::~InterruptWatcher()
{
    if (m_watching)
        SetConsoleCtrlHandler(onControl, FALSE);
    g_watcher = nullptr;
    if (g_ended) {
        SetEvent(g_ended);
        g_ended = nullptr; // left open: the handler's thread may still wait on it
    }
}

} // namespace colvetra::cli
