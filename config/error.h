#pragma once

#include <QString>
#include <stdexcept>

namespace colvetra {

// An error meant for the user: its text is shown as it stands, in the error dialog or a
// message box. Every library of the program reports failures with it.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

} // namespace colvetra
