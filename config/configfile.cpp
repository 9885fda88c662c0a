#include "configfile.h"

#include "nativename.h"
#include "record.h"
#include "regularfile.h"

#include <QString>

namespace colvetra::configfile {

namespace {

// What write() puts in a file: the record's Base64 line, padded to whole groups of four, and
// CR LF.
constexpr int kFileSize = (record::kLength + 2) / 3 * 4 + 2;

bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// A file saved as UTF-16 is read as text first, so that each character counts once: its
// bytes on their own could pass for Base64 letters.
QByteArray asText(const QByteArray &content)
{
    const bool littleEndian = content.startsWith("\xff\xfe");
    const bool bigEndian = content.startsWith("\xfe\xff");
    if (!littleEndian && !bigEndian)
        return content;
    const QByteArray body = content.mid(2);
    QString text;
    text.reserve(body.size() / 2);
    for (int i = 0; i + 1 < body.size(); i += 2) {
        const uchar first = uchar(body[i]);
        const uchar second = uchar(body[i + 1]);
        text += QChar(littleEndian ? ushort(first | second << 8) : ushort(second | first << 8));
    }
    return text.toUtf8();
}

} // namespace

QByteArray decodeLenient(const QByteArray &text)
{
    QByteArray data;
    data.reserve(text.size());
    bool padded = false;
    for (char c : text) {
        if (c == '=') {
            padded = true;
            break;
        }
        if (isBase64(c))
            data += c;
    }
    // "Invalid stream operation" is the text operators have always seen for a damaged file,
    // kept in English word for word.
    if (data.size() < 4)
        throw Error(QStringLiteral("Invalid stream operation"));

    const int rest = data.size() % 4;
    if (!padded || rest == 1) {
        // Without padding a short last group is not data; a single character never is.
        data.chop(rest);
    } else if (rest > 0) {
        data += QByteArray(4 - rest, '=');
    }
    const auto result = QByteArray::fromBase64Encoding(
        data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw Error(QStringLiteral("Invalid stream operation"));
    return result.decoded;
}

QByteArray encode(const QByteArray &record)
{
    return record.toBase64(QByteArray::Base64Encoding);
}

namespace {

// Whether the text holds nothing at all: white space and a UTF-8 byte-order mark at most.
bool isBlank(QByteArray text)
{
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    return text.trimmed().isEmpty();
}

} // namespace

QByteArray decodeFile(const QByteArray &content, const QString &path)
{
    const QByteArray text = asText(content);
    // An empty file is short, not damaged: it says how many characters it has.
    const QByteArray record = isBlank(text) ? QByteArray() : decodeLenient(text);
    if (record.size() < record::kLength) {
        throw Error(QStringLiteral("O arquivo \"%1\" não contém uma configuração completa: tem "
                                   "%2 dos %3 caracteres.")
                        .arg(nativename::shown(path), QString::number(record.size()),
                             QString::number(record::kLength)));
    }
    return record;
}

QByteArray read(const QString &path)
{
    const QByteArray content = regularfile::read(
        path, kReadLimit,
        QStringLiteral("passa de %1 KiB, grande demais para uma configuração (um arquivo de "
                       "configuração tem %2 bytes)")
            .arg(QString::number(kReadLimit / 1024), QString::number(kFileSize)));
    return decodeFile(content, path);
}

Contents load(const QString &path)
{
    Contents contents;
    contents.decoded = read(path);
    contents.values = record::parse(contents.decoded.left(record::kLength));
    return contents;
}

void write(const QString &path, const QByteArray &record, safefile::Access access)
{
    safefile::write(path, encode(record) + "\r\n", access);
}

} // namespace colvetra::configfile
