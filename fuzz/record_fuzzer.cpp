// Raw bytes into the whole ".bk" file path and the record reader. Nothing may crash or trip a
// sanitizer; the bytes read from a real file give what the decoder gives them; the same text
// saved as UTF-16, with or without a byte-order mark, loads the same; and any record the
// reader accepts must read back the same once built again: a record the program writes to a
// board is always one it would read the same way.

#include "configfile.h"
#include "record.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace colvetra;

namespace {

void require(bool ok, const char *what, const QByteArray &input)
{
    if (ok)
        return;
    std::fprintf(stderr, "record_fuzzer: %s\ninput: %s\n", what, input.toHex().constData());
    std::abort();
}

QString upperAscii(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return text;
}

void checkRecord(const QByteArray &input)
{
    record::Values values;
    try {
        values = record::parse(input);
    } catch (const Error &) {
        return;
    }
    require(input.size() >= record::kLength, "a short record was accepted", input);

    QByteArray built;
    try {
        built = record::build(values);
    } catch (const Error &e) {
        require(!e.text().isEmpty(), "a refusal without a message", input);
        return;
    }
    require(built.size() == record::kLength, "the built record is not of the record's length",
            input);
    for (char c : built)
        require(c >= 0x20 && c <= 0x7e, "the built record is not printable ASCII", input);

    record::Values again;
    try {
        again = record::parse(built);
    } catch (const Error &) {
        require(false, "a built record does not read back", input);
    }
    const int callsign = record::fieldIndex(record::Setting::Callsign);
    for (int i = 0; i < record::kFieldCount; ++i) {
        record::Value expected = values[i];
        if (i == callsign)
            expected.text = upperAscii(expected.text);
        require(again[i] == expected, record::fields()[i].label, input);
    }
    require(record::build(again) == built, "building twice differs", input);
}

// What loading gives: the decoded bytes, or the refusal's text.
struct Outcome {
    QByteArray decoded;
    QString error;
    bool operator==(const Outcome &o) const { return decoded == o.decoded && error == o.error; }
};

const QString kName = QStringLiteral("fuzz.bk");

Outcome decodeFile(const QByteArray &content)
{
    try {
        return {configfile::decodeFile(content, kName), QString()};
    } catch (const Error &e) {
        return {QByteArray(), e.text()};
    }
}

// One scratch file for the whole run, where read() takes the bytes from; its folder goes when
// the run ends.
class Scratch {
public:
    Scratch()
    {
        QByteArray folder = QDir::tempPath().toLocal8Bit() + "/colvetra-fuzz-XXXXXX";
        if (!mkdtemp(folder.data()))
            std::abort();
        m_folder = QString::fromLocal8Bit(folder);
        m_file = m_folder + QLatin1Char('/') + kName;
    }
    ~Scratch() { QDir(m_folder).removeRecursively(); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const QString &file() const { return m_file; }

private:
    QString m_folder;
    QString m_file;
};

const QString &scratchFile()
{
    static const Scratch scratch;
    return scratch.file();
}

Outcome readFile(const QByteArray &content)
{
    QFile file(scratchFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        std::abort();
    file.close();
    try {
        return {configfile::read(scratchFile()), QString()};
    } catch (const Error &e) {
        // The same refusal, with the scratch file's path where the decoder has kName.
        return {QByteArray(), QString(e.text()).replace(scratchFile(), kName)};
    }
}

// Each byte as one UTF-16 code unit (Latin-1), in either byte order, with or without the mark.
QByteArray asUtf16(const QByteArray &bytes, bool littleEndian, bool mark)
{
    QByteArray out;
    out.reserve(bytes.size() * 2 + 2);
    if (mark)
        out += littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    for (char c : bytes) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

// What the bytes after a byte-order mark come to: only code units below 0x80 can be Base64
// letters or "=", as every other character takes bytes of 0x80 and above in UTF-8. Each other
// character stands as "?", no letter either: a file of them is not empty, only undecodable.
QByteArray asciiUnits(const QByteArray &units, bool littleEndian)
{
    QByteArray out;
    for (int i = 0; i + 1 < units.size(); i += 2) {
        const uchar first = uchar(units[i]);
        const uchar second = uchar(units[i + 1]);
        const ushort unit =
            littleEndian ? ushort(first | second << 8) : ushort(second | first << 8);
        out += unit < 0x80 ? char(unit) : '?';
    }
    return out;
}

void checkFile(const QByteArray &input)
{
    const Outcome decoded = decodeFile(input);
    require(readFile(input) == decoded, "a file reads other than its bytes decode", input);

    if (!decoded.error.isEmpty()) {
        require(decoded.error == QLatin1String("Invalid stream operation") ||
                    decoded.error.startsWith(QStringLiteral("O arquivo \"fuzz.bk\" não contém")),
                "unexpected decode error", input);
    } else {
        require(decoded.decoded.size() >= record::kLength, "a short configuration was accepted",
                input);
        require(decoded.decoded.size() <= input.size() * 3 / 4,
                "decoding gave more than it was given", input);
        try {
            require(configfile::decodeLenient(configfile::encode(decoded.decoded)) ==
                        decoded.decoded,
                    "encoding does not decode back", input);
        } catch (const Error &) {
            require(false, "an encoded text does not decode", input);
        }
        checkRecord(decoded.decoded.left(record::kLength));
    }

    // The same text saved as UTF-16 loads the same.
    if (!input.startsWith("\xff\xfe") && !input.startsWith("\xfe\xff")) {
        for (bool littleEndian : {true, false}) {
            for (bool mark : {true, false}) {
                require(decodeFile(asUtf16(input, littleEndian, mark)) == decoded,
                        "the UTF-16 form loads otherwise", input);
            }
        }
    }
    // Any bytes after a byte-order mark are UTF-16 text, whatever they hold.
    for (bool littleEndian : {true, false}) {
        const QByteArray mark = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
        require(decodeFile(mark + input) == decodeFile(asciiUnits(input, littleEndian)),
                "UTF-16 text loads other than its ASCII characters", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFile(input);
    checkRecord(input);
    return 0;
}
