#pragma once

// Windows' wide-character calls take a QString's UTF-16 as it is.

#include <QString>

namespace colvetra {

inline const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

} // namespace colvetra
