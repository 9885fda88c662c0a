#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace colvetra {

class Dialogs;

// Every click and menu handler runs through a guard. An error that leaves the handler
// (colvetra::Error or any std::exception) is shown in the error dialog; OK abandons the rest
// of that handler and the program carries on, Abort ends the program at once.
class Guard {
public:
    Guard(QWidget *parent, Dialogs *dialogs) : m_parent(parent), m_dialogs(dialogs) {}

    // Runs the handler; false when an error left it and the user chose OK.
    bool run(const std::function<void()> &handler) const;

    // The error dialog's text for an error's own text.
    static QString errorText(const QString &error);

    // What Abort does: by default std::_Exit(1). Tests put a hook here to see it happen.
    using AbortHook = std::function<void()>;
    static void setAbortHook(AbortHook hook);

private:
    void report(const QString &error) const;

    QWidget *m_parent;
    Dialogs *m_dialogs;
};

} // namespace colvetra
