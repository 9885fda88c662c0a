#pragma once

// What a board held over time: every record read from it, every record written to it (with
// how the write checked out) and what it held before each write, kept per board under a key
// (the board's name, or the port's name for a port that is no board).
//
// One folder per key under the history's root, readable by the user alone. Each entry is a
// normal ".bk" file (so it opens like any other), and the folder's index, "historico.jsonl",
// names them one JSON object a line. The entry's file is on the disk before the index line
// that names it, and a line is appended with one write while the folder's lock is held, so a
// crash or a full disk leaves at worst a file no line names, and two programs adding at once
// lose nothing. A line that does not read back is skipped and counted; the rest still show.

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace colvetra::history {

enum class Kind {
    Read,     // a record the board printed when read
    Write,    // the record a write sent; the outcome says how the check after it went
    PreWrite, // what the board held before a write (the write's backup): never pruned
    Backup,   // a backup kept before the history existed, where it always was
};

// The word the index uses for a kind ("read", "write", "prewrite", "backup"), and the
// Portuguese one the user reads.
QString kindName(Kind kind);
QString kindText(Kind kind);

// The reads and writes a board keeps: once there are more, the oldest go (files and lines).
// What the board held before a write, and the older backups, are never pruned.
constexpr int kKept = 200;

// The index's name in each folder, and its lock's.
inline constexpr char kIndexName[] = "historico.jsonl";
inline constexpr char kLockName[] = "historico.lock";

struct Entry {
    QDateTime time; // UTC
    Kind kind = Kind::Read;
    QString port;
    QString outcome;
    QString path; // the entry's .bk file
};

struct Listing {
    QList<Entry> entries;    // newest first
    QList<int> damagedLines; // the index's lines that did not read back (from 1)
};

// Where the histories live by default: "colvetra/history" in the user's data folder, beside
// the backups the writes kept before.
QString defaultRoot();

// The folder name of a key: the key's UTF-8 bytes, each one that is not a lower-case ASCII
// letter, a digit, "-" or "_" written as "%XX" (so "ttyUSB0" is "tty%55%53%420", and no two
// keys share a folder, even where upper and lower case are one); a name Windows reserves
// ("con", "com1"...) has its first letter written so too. Never empty, never "." or "..", no
// separator: it cannot leave the root. A key whose name would pass 180 characters keeps its
// first 120 and adds a SHA-256 of the whole key. Throws Error for an empty key.
QString folderName(const QString &key);

// The Portuguese report of damaged lines ("...: 2 linhas danificadas (3, 7) foram
// ignoradas."), empty when there are none.
QString damageText(const QString &folder, const QList<int> &lines);

class History {
public:
    History(const QString &root, const QString &key);

    QString key() const { return m_key; }
    QString folder() const { return m_folder; }
    QString indexPath() const;

    // Keeps the record as a new entry's file (named name, or after the kind and the time when
    // empty: "read-20261215-142501-123.bk"); nothing names it yet. Throws Error as backupfile::save
    // does: a folder that is a symbolic link, or that others can change, is refused.
    Entry keep(Kind kind, const QString &port, const QString &outcome, const QByteArray &record,
               const QString &name = QString()) const;
    // Names a kept entry in the index, then prunes the oldest reads and writes beyond kKept.
    // Throws Error (in Portuguese, naming the index) when the line could not be added; the
    // entry's file stays.
    void append(const Entry &entry) const;
    // keep() then append().
    Entry add(Kind kind, const QString &port, const QString &outcome, const QByteArray &record,
              const QString &name = QString()) const;

    // Also offers the ".bk" files in folder whose names begin with prefix followed by "-" and a
    // time ("ttyUSB0-20261215-142501.bk", as the writes named their backups), as Backup
    // entries where they are.
    void offerBackups(const QString &folder, const QString &prefix);

    // The entries, newest first. A missing history is an empty one. Throws Error when the
    // index exists but cannot be read.
    Listing list() const;

private:
    QString m_key;
    QString m_folder;
    QString m_backupFolder;
    QString m_backupPrefix;
};

} // namespace colvetra::history
