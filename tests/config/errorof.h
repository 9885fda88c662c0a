#pragma once

#include "error.h"

#include <QString>
#include <functional>

// The text of the Error a call throws, or "(no error)": one comparison checks both that the
// call failed and what it told the user.
inline QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const colvetra::Error &e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}
