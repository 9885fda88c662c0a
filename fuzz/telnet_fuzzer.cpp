// The telnet codec fed what a ser2net server (or anything listening on that address) sends,
// whole and in pieces: TCP hands the bytes over in segments cut anywhere, inside an IAC pair,
// a negotiation or a subnegotiation, so the serial data, the answers owed to the server and
// the COM-PORT-OPTION state must not depend on where the cuts fall. The codec is the one parser
// that faces the network, so its answers must also stay in proportion to what it was sent.
//
// Input: the stream, then, read from the end, one byte of switches and two bytes per cut. The
// switches: bit 0 the greeting goes first (as the port does), bit 1 one byte per piece, bit 2
// the answers are taken only at the end, bits 3-7 the number of cuts.

#include "telnetcodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using colvetra::TelnetCodec;

namespace {

void require(bool ok, const char *what, const QByteArray &stream)
{
    if (ok)
        return;
    std::fprintf(stderr, "telnet_fuzzer: %s\nstream: %s\n", what, stream.toHex().constData());
    std::abort();
}

// What comes next on the connection: a NUL after a possible carriage return, then requests
// and refusals for the options the codec knows and one it does not, so the answers show what
// each codec remembers.
QByteArray probe()
{
    QByteArray out(1, '\0');
    for (quint8 option :
         {quint8(TelnetCodec::OptBinary), quint8(TelnetCodec::OptEcho),
          quint8(TelnetCodec::OptSuppressGoAhead), quint8(TelnetCodec::OptComPort), quint8(24)}) {
        for (quint8 verb :
             {quint8(TelnetCodec::Do), quint8(TelnetCodec::Will), quint8(TelnetCodec::Dont),
              quint8(TelnetCodec::Wont), quint8(TelnetCodec::Do), quint8(TelnetCodec::Will)})
            out.append(char(TelnetCodec::Iac)).append(char(verb)).append(char(option));
    }
    return out;
}

// Each answer is three bytes, IAC and a verb and an option, and answers a command of three
// bytes, so the answers never outgrow the stream.
void checkReplies(const QByteArray &replies, const QByteArray &stream)
{
    require(replies.size() <= stream.size(), "more answers than the stream", stream);
    require(replies.size() % 3 == 0, "an answer cut short", stream);
    for (qsizetype at = 0; at < replies.size(); at += 3) {
        const quint8 verb = quint8(replies.at(at + 1));
        require(quint8(replies.at(at)) == TelnetCodec::Iac, "an answer without IAC", stream);
        require(verb >= TelnetCodec::Will && verb <= TelnetCodec::Dont,
                "an answer that is no WILL, WONT, DO or DONT", stream);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const auto switches = provider.ConsumeIntegral<uint8_t>();
    const bool greet = switches & 1;
    const bool byteByByte = switches & 2;
    const bool repliesAtEnd = switches & 4;
    std::vector<uint16_t> cuts(switches >> 3);
    for (uint16_t &cut : cuts)
        cut = provider.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> rest = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray stream(reinterpret_cast<const char *>(rest.data()), qsizetype(rest.size()));

    std::vector<qsizetype> bounds;
    if (byteByByte) {
        for (qsizetype at = 1; at < stream.size(); ++at)
            bounds.push_back(at);
    } else {
        // Cuts may repeat, which hands the codec an empty piece.
        for (uint16_t cut : cuts)
            bounds.push_back(qsizetype(cut) % (stream.size() + 1));
        std::sort(bounds.begin(), bounds.end());
    }
    bounds.push_back(stream.size());

    TelnetCodec whole;
    TelnetCodec pieces;
    if (greet)
        require(whole.greeting() == pieces.greeting(), "greetings differ", stream);

    const QByteArray wholeData = whole.decode(stream);
    const QByteArray wholeReplies = whole.takeReplies();
    require(wholeData.size() <= stream.size(), "more data than the stream", stream);
    checkReplies(wholeReplies, stream);

    QByteArray piecesData;
    QByteArray piecesReplies;
    qsizetype from = 0;
    for (qsizetype to : bounds) {
        piecesData += pieces.decode(stream.mid(from, to - from));
        if (!repliesAtEnd)
            piecesReplies += pieces.takeReplies();
        from = to;
    }
    piecesReplies += pieces.takeReplies();

    require(piecesData == wholeData, "data differs", stream);
    require(piecesReplies == wholeReplies, "answers differ", stream);
    require(pieces.comPort() == whole.comPort(), "COM-PORT-OPTION state differs", stream);
    require(whole.takeReplies().isEmpty() && pieces.takeReplies().isEmpty(),
            "answers left after taking them", stream);

    // What the codecs remember shows in how they go on: binary mode in what they send, the
    // options and a pending carriage return in how they take the same next bytes.
    const QByteArray sample("\r\xff\r\n\r", 5);
    require(pieces.encode(sample) == whole.encode(sample), "encoding differs", stream);
    const QByteArray next = probe();
    require(pieces.decode(next) == whole.decode(next), "data after the stream differs", stream);
    require(pieces.takeReplies() == whole.takeReplies(), "answers after the stream differ", stream);
    require(pieces.comPort() == whole.comPort(), "COM-PORT-OPTION state differs afterwards",
            stream);
    return 0;
}
