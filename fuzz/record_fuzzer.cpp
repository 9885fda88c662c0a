// Raw bytes into the ".bk" decoder and the record reader. Neither may crash or trip a
// sanitizer, and any record the reader accepts must read back the same once built again:
// a record the program writes to a board is always one it would read the same way.

#include "configfile.h"
#include "record.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
    require(built.size() == record::kLength, "the built record is not 55 characters", input);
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

void checkFile(const QByteArray &input)
{
    QByteArray decoded;
    try {
        decoded = configfile::decodeLenient(input);
    } catch (const Error &e) {
        require(e.text() == QLatin1String("Invalid stream operation"), "unexpected decode error",
                input);
        return;
    }
    require(!decoded.isEmpty(), "decoding gave nothing without an error", input);
    require(decoded.size() <= input.size() * 3 / 4, "decoding gave more than it was given", input);
    if (decoded.size() >= 3) {
        try {
            require(configfile::decodeLenient(configfile::encode(decoded)) == decoded,
                    "encoding does not decode back", input);
        } catch (const Error &) {
            require(false, "an encoded text does not decode", input);
        }
    }
    checkRecord(decoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkFile(input);
    checkRecord(input);
    return 0;
}
