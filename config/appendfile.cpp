#include "appendfile.h"

#include "filetext.h"

// What every system shares; opening, appending and closing are each system's own.

namespace colvetra {

AppendFile::AppendFile(const QString &path) : m_path(path) {}

AppendFile::~AppendFile()
{
    close();
}

Error AppendFile::failure(const QString &cause) const
{
    return Error(filetext::writeRefusal(m_path, cause));
}

} // namespace colvetra
