#pragma once

// ".bk" configuration files: one configuration record, Base64-encoded on one line ending in
// CR LF. Reading is lenient, as files are sometimes edited or re-wrapped by hand.

#include "error.h"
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

// Reads and decodes a file. Throws Error when the file cannot be read (its text names the file
// and the cause), when nothing decodes, or when it decodes to fewer than 55 characters (a
// Portuguese message saying the file holds no complete configuration). Longer content is
// returned whole; the caller applies the first 55 characters.
QByteArray read(const QString &path);

// Writes the record's Base64 line and CR LF through safefile::write: on any failure the file
// that was there is left as it was and Error is thrown naming the file and the cause.
// OwnerOnly keeps the file private to the user (a record holds the DTMF password).
void write(const QString &path, const QByteArray &record,
           safefile::Access access = safefile::Access::Default);

} // namespace colvetra::configfile
