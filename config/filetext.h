#pragma once

// What the program tells the user about a file it could not read or write, in one place for
// every system: each system's code maps its own error numbers to these causes.

#include <QString>

namespace colvetra::filetext {

enum class Cause {
    Missing,           // the file does not exist
    FolderMissing,     // the folder it would be written in does not exist
    FileFolderMissing, // the folder of a file to read does not exist
    NoReadPermission,
    NoWritePermission,
    InUse, // another program holds it (Windows)
    NameTooLong,
    InvalidName,
    LinkLoop,
    NotAFolder, // part of the path is not a folder
    IsFolder,   // the name given is a folder's
    Folder,     // what is there is a folder, not a file
    Pipe,
    Fifo,
    Device,
    Socket,
    NotRegular,
    DiskFull,
    TooLarge, // past the largest file allowed
    ReadOnlyFileSystem,
    ReadOnlyDisk,
    IoError,
    SystemFile, // a file of the kernel's (/proc, /sys), not one that holds data
};

// The cause as the message shows it ("o arquivo não existe").
QString text(Cause cause);
// For an error number no cause covers: "erro N do sistema".
QString systemError(long code);

// "Não foi possível ler o arquivo "PATH": WHY."
QString readRefusal(const QString &path, const QString &why);
// "Não foi possível gravar o arquivo "PATH": WHY."
QString writeRefusal(const QString &path, const QString &why);
// "Não foi possível gravar o arquivo "PATH": WHY. Nada foi gravado; escolha um arquivo comum ou
// um nome novo." (something that is not a regular file is in the way).
QString writeTargetRefusal(const QString &path, const QString &why);

} // namespace colvetra::filetext
