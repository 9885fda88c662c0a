#pragma once

// ".bk" configuration files: one configuration record, Base64-encoded on one line ending in
// CR LF. Reading is lenient, as files are sometimes edited or re-wrapped by hand.

#include "error.h"
#include "record.h"
#include "safefile.h"

#include <QByteArray>
#include <QString>

namespace colvetra::configfile {

// Lenient Base64: bytes outside the alphabet are skipped, the first "=" ends the data, a final
// group cut short without padding is dropped. Throws Error("Invalid stream operation") when
// nothing decodes (no data, fewer than four alphabet characters, "=" first).
QByteArray decodeLenient(const QByteArray &text);

// Plain Base64 with padding, one line, no line end.
QByteArray encode(const QByteArray &record);

// The most a configuration file may hold. One is a Base64 line and CR LF; editors may add a
// little.
constexpr qint64 kReadLimit = 64 * 1024;

// Decodes a file's content as read() does: a UTF-16 text (with its byte-order mark) is read as
// text, then decodeLenient(). Throws Error when nothing decodes or when the content decodes to
// fewer than record::kLength characters (a Portuguese message naming path: no complete
// configuration, with how many characters it has; an empty file, or one of white space and a
// byte-order mark, has 0).
QByteArray decodeFile(const QByteArray &content, const QString &path);

// Reads and decodes a file. It is opened without blocking and must be a regular file of at
// most kReadLimit bytes: a folder, FIFO, device or socket, or a larger file, is refused
// before anything else, as is a file that cannot be read (the Error's text names the file and
// the cause). Then as decodeFile(). Longer content is returned whole; the caller applies the
// first record::kLength characters.
QByteArray read(const QString &path);

// What a configuration file holds: all it decoded to, and the settings of its first
// record::kLength characters, which are what loading it applies.
struct Contents {
    QByteArray decoded;
    record::Values values;
};

// read(), then record::parse() of the first record::kLength characters: every field is checked
// before anything is returned. Throws Error as those do (a parse error does not name the file).
Contents load(const QString &path);

// Writes the record's Base64 line and CR LF through safefile::write: on any failure the file
// that was there is left as it was and Error is thrown naming the file and the cause.
// OwnerOnly keeps the file private to the user (a record holds the DTMF password).
void write(const QString &path, const QByteArray &record,
           safefile::Access access = safefile::Access::Default);

} // namespace colvetra::configfile
