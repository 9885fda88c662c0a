/*
 * Carries signals to the event loop: the handler writes to a pipe, the notifier sees its other end
 * turn readable, and onReadable() empties it and emits interrupted(). The write end is global
 * because a signal handler is given no object.
 */
#include "interruptwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace colvetra::cli {

namespace {

volatile std::sig_atomic_t g_writeEnd = -1;

void onSignal(int)
{
    // write() may change errno while the interrupted code is about to read it.
    const int saved = errno;
    const char byte = 1;
    if (g_writeEnd >= 0 && ::write(g_writeEnd, &byte, 1) < 0) {
        // A full pipe already holds an interrupt that has not been seen yet.
    }
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    if (::pipe(m_pipe) != 0)
        return; // Ctrl+C then simply ends the program
    for (int fd : m_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatcher::onReadable);
    // Set before the handler is installed, so the first signal already finds the pipe.
    g_writeEnd = m_pipe[1];
    setHandler(onSignal);
}

bool InterruptWatcher::isWatching() const
{
    return m_pipe[0] >= 0;
}

InterruptWatcher::~InterruptWatcher()
{
    if (m_pipe[0] < 0)
        return;
    // The default comes back before the pipe closes, so no later signal writes to a closed
    // descriptor.
    setHandler(SIG_DFL);
    g_writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void InterruptWatcher::onReadable()
{
    char bytes[64];
    // The pipe does not block, so the loop ends once it is empty; signals that piled up give one
    // interrupted().
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit interrupted();
}

} // namespace colvetra::cli
