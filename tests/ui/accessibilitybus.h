#pragma once

#include <QProcess>
#include <QThread>
#include <memory>

class QObject;

// A screen reader's side of the desktop, for a test: a D-Bus session of its own and, on it, a
// stand-in for the accessibility bus's launcher that says accessibility is on. Qt then
// turns its screen-reader support on as it does when Orca runs, and tells every change to
// QAccessible's update handler. Made before the application, which reads the session's
// address from the environment.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Whether the session runs (the dbus-daemon program is needed); what went wrong if not.
    bool isRunning() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // Puts the stand-in on the session; call once the application exists.
    bool serve();

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QThread m_thread; // where the stand-in answers, while the application waits on it
    std::unique_ptr<QObject> m_standIn;
};
