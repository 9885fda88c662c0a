#pragma once

// A file that grows at its end while the program runs, such as the console's log. It may be
// a new file or a regular file that exists: a new one is made readable and writable by the
// user alone (0600), an existing one keeps its mode and content (the new bytes follow it).

#include "error.h"

#include <QByteArray>
#include <QString>

namespace colvetra {

class AppendFile {
public:
    explicit AppendFile(const QString &path);
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    QString path() const { return m_path; }

    // Opens nothing: throws Error (naming the file and the cause, in Portuguese) when the
    // path could not be appended to: a folder, FIFO, device or socket, a file the user may not
    // write, a new name in a folder that does not exist or does not allow new files, a name
    // too long. Meant for before anything else is started.
    void check() const;
    // Opens for appending, without waiting: a FIFO or device put there after check() is
    // refused and closed at once. Throws Error as check() does.
    void open();
    bool isOpen() const { return m_fd >= 0; }
    // Appends all the bytes. Throws Error naming the cause (disk full, file size limit...);
    // the file is closed then.
    void append(const QByteArray &bytes);
    void close();

private:
    Error failure(const QString &cause) const;

    QString m_path;
    qintptr m_fd = -1; // a descriptor, or a Windows handle
};

} // namespace colvetra
