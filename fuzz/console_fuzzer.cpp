// The console store fed the same bytes whole and in pieces: the serial port hands over what
// arrived in chunks of any size, cutting CR LF pairs and UTF-8 characters anywhere, so the
// text, its length and the wrapped rows must not depend on where the cuts fall. Rows are what
// the read and write cycles search, so a difference here is a record missed or found twice.

#include "consolebuffer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

using colvetra::ConsoleBuffer;

namespace {

void require(bool ok, const char *what, const QByteArray &bytes, int columns)
{
    if (ok)
        return;
    std::fprintf(stderr, "console_fuzzer: %s (wrapping at %d)\nbytes: %s\n", what, columns,
                 bytes.toHex().constData());
    std::abort();
}

// Both stores hold the same text, length and rows.
void compare(const ConsoleBuffer &whole, const ConsoleBuffer &pieces, const QByteArray &bytes,
             int columns)
{
    const QString text = whole.text();
    require(pieces.text() == text, "text differs", bytes, columns);
    require(whole.length() == text.size(), "length is not the text's size", bytes, columns);
    require(pieces.length() == whole.length(), "length differs", bytes, columns);
    int row = 0;
    for (; whole.rowExists(row); ++row) {
        require(pieces.rowExists(row), "a row is missing", bytes, columns);
        const QString shown = whole.row(row);
        require(pieces.row(row) == shown, "a row differs", bytes, columns);
        require(columns == 0 || shown.size() <= columns, "a row is wider than the wrap", bytes,
                columns);
    }
    require(!pieces.rowExists(row), "a row too many", bytes, columns);
    require(whole.row(row).isNull(), "a missing row is not null", bytes, columns);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const int columns = provider.ConsumeIntegralInRange<int>(0, 100);
    const int later = provider.ConsumeIntegralInRange<int>(0, 100);
    const auto seed = provider.ConsumeIntegral<uint32_t>();
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    ConsoleBuffer whole;
    ConsoleBuffer pieces;
    whole.setWrapColumns(columns);
    pieces.setWrapColumns(columns);

    whole.append(bytes);
    std::minstd_rand random(seed);
    for (qsizetype at = 0; at < bytes.size();) {
        // Mostly short pieces, where the cuts fall inside pairs and characters.
        const qsizetype most = random() % 4 == 0 ? 64 : 4;
        const qsizetype piece = std::min<qsizetype>(bytes.size() - at, 1 + random() % most);
        pieces.append(bytes.mid(at, piece));
        at += piece;
    }
    compare(whole, pieces, bytes, columns);

    // Wrapped again at another width, the rows still agree.
    whole.setWrapColumns(later);
    pieces.setWrapColumns(later);
    compare(whole, pieces, bytes, later);
    return 0;
}
