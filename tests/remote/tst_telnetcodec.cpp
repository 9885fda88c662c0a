// The telnet framing of an RFC 2217 port, byte for byte: what the server's negotiation gets
// as an answer, which bytes are the board's, and how data and commands are escaped.

#include "telnetcodec.h"

#include <QTest>

using namespace colvetra;
using T = TelnetCodec;

namespace {

// Takes ints so that codec constants, characters and 0xFF can share one braced list; where char is
// signed, 0xFF in a list of chars would be a narrowing error. Appending one char at a time also
// keeps zero bytes, at which a plain string literal would end.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

} // namespace

// Lets QTest carry the enum through addColumn and QFETCH. The macro specialises a global template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TelnetCodec::ComPort)

class TestTelnetCodec : public QObject {
    Q_OBJECT
private slots:
    void greeting();
    void decode_data();
    void decode();
    void decodeInPieces();
    void subnegotiationBound_data();
    void subnegotiationBound();
    void encode_data();
    void encode();
    void commands_data();
    void commands();
};

void TestTelnetCodec::greeting()
{
    T codec;
    QCOMPARE(codec.greeting(), bytes({T::Iac, T::Will, T::OptComPort, T::Iac, T::Will, T::OptBinary,
                                      T::Iac, T::Do, T::OptBinary}));
    // The greeting only offers the option; the state leaves Pending when the server answers with
    // DO or DONT.
    QCOMPARE(codec.comPort(), T::ComPort::Pending);
}

void TestTelnetCodec::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<TelnetCodec::ComPort>("comPort");

    // What ser2net 4 says first, as seen on the wire: every request crosses ours or is
    // answered once.
    const QByteArray ser2net = bytes({T::Iac, T::Will, T::OptSuppressGoAhead,
                                      T::Iac, T::Do,   T::OptSuppressGoAhead,
                                      T::Iac, T::Will, T::OptEcho,
                                      T::Iac, T::Dont, T::OptEcho,
                                      T::Iac, T::Do,   T::OptBinary,
                                      T::Iac, T::Will, T::OptBinary,
                                      T::Iac, T::Do,   T::OptComPort});
    // Three of the seven requests get a reply: WILL and DO for suppress-go-ahead, and WILL for
    // echo. DONT echo asks for what already holds, and both BINARY requests and DO COM-PORT answer
    // our greeting, so replying to them could start an endless exchange.
    QTest::newRow("ser2net's opening, then the board's bytes")
        << ser2net + "COLVETRA\r\n"
        << QByteArray("COLVETRA\r\n")
        << bytes({T::Iac, T::Do, T::OptSuppressGoAhead, T::Iac, T::Will, T::OptSuppressGoAhead,
                  T::Iac, T::Do, T::OptEcho})
        << T::ComPort::Accepted;
    QTest::newRow("0xFF doubled is one data byte")
        << bytes({'a', T::Iac, T::Iac, 'b'}) << bytes({'a', 0xFF, 'b'}) << QByteArray()
        << T::ComPort::Pending;
    // The refusal costs only the option: the 'x' behind it still comes out as data, and a DONT
    // that answers our WILL gets no reply.
    QTest::newRow("server refuses the COM-PORT-OPTION")
        << bytes({T::Iac, T::Dont, T::OptComPort, 'x'}) << QByteArray("x") << bytes({})
        << T::ComPort::Refused;
    QTest::newRow("unknown option asked of us is refused")
        << bytes({T::Iac, T::Do, 24}) << QByteArray() << bytes({T::Iac, T::Wont, 24})
        << T::ComPort::Pending;
    QTest::newRow("unknown option offered is declined")
        << bytes({T::Iac, T::Will, 31}) << QByteArray() << bytes({T::Iac, T::Dont, 31})
        << T::ComPort::Pending;
    // The body is dropped up to IAC SE, and data resumes at '>'. Such an answer does not count as
    // the server's DO, so the state stays Pending.
    QTest::newRow("answers to our commands are not data")
        << bytes({'<', T::Iac, T::Sb, T::OptComPort, 105, 9, T::Iac, T::Se, '>'})
        << QByteArray("<>") << QByteArray() << T::ComPort::Pending;
    // Of the three IACs in a row, the first two are one 0xFF of the body, and only the third pairs
    // with SE to end it. Pairing them otherwise would lose the 'k' or leak body bytes into the
    // data.
    QTest::newRow("0xFF inside a command answer")
        << bytes({T::Iac, T::Sb, T::OptComPort, 101, 0, 0, T::Iac, T::Iac, T::Iac, T::Se, 'k'})
        << QByteArray("k") << QByteArray() << T::ComPort::Pending;
    // These commands are two bytes long, with no option byte; reading one would swallow the '2' or
    // the '3'.
    QTest::newRow("NOP and go-ahead carry nothing")
        << bytes({'1', T::Iac, T::Nop, '2', T::Iac, 249, '3'}) << QByteArray("123") << QByteArray()
        << T::ComPort::Pending;
    // Only the NUL right behind the CR is padding. The last one follows 'b' and stays in the data.
    QTest::newRow("NUL after a bare CR dropped outside binary")
        << bytes({'a', '\r', 0, 'b', 0}) << bytes({'a', '\r', 'b', 0}) << QByteArray()
        << T::ComPort::Pending;
}

void TestTelnetCodec::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, replies);
    QFETCH(TelnetCodec::ComPort, comPort);

    T codec;
    // Comes first so that the server's WILL, DO or DONT in the row is taken as an answer to our
    // offer and not as a new request.
    codec.greeting();
    // Outside binary mode unless the row's server agrees to it.
    if (!input.contains(bytes({T::Iac, T::Will, T::OptBinary})))
        codec.decode(bytes({T::Iac, T::Wont, T::OptBinary}));
    // Clears whatever the WONT above may have queued, so the comparison below sees replies to the
    // row's input alone.
    codec.takeReplies();
    QCOMPARE(codec.decode(input), data);
    QCOMPARE(codec.takeReplies(), replies);
    QCOMPARE(codec.comPort(), comPort);
    QCOMPARE(codec.takeReplies(), QByteArray()); // taken once
}

void TestTelnetCodec::decodeInPieces()
{
    // A command split across two network reads is still a command.
    const QByteArray input = bytes({'x', T::Iac, T::Do, T::OptComPort, T::Iac, T::Iac, T::Iac,
                                    T::Sb, T::OptComPort, 105, 8, T::Iac, T::Se, 'y'});
    // The input has 14 bytes, so there are 15 cuts, the first and last leaving one piece empty.
    // Cut 5 falls between the two halves of the doubled 0xFF: the codec must hold the first IAC
    // until the next call. A new codec for each cut keeps one split from helping another.
    for (int cut = 0; cut <= input.size(); ++cut) {
        T codec;
        codec.greeting();
        QByteArray data = codec.decode(input.left(cut));
        data += codec.decode(input.mid(cut));
        QCOMPARE(data, bytes({'x', 0xFF, 'y'}));
        QCOMPARE(codec.comPort(), T::ComPort::Accepted);
        // Nothing was taken before this, so it also shows that greeting() hands its bytes to the
        // caller without queuing them as replies.
        QCOMPARE(codec.takeReplies(), QByteArray()); // our WILL crossed its DO
    }
}

void TestTelnetCodec::subnegotiationBound_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("broken");

    const QByteArray limit(T::kMaxSubnegotiation, 'a');
    QTest::newRow("1 KiB is still an answer") << limit << false;
    // The bound counts bytes after undoubling: twice kMaxSubnegotiation on the wire is exactly
    // kMaxSubnegotiation in the body.
    QTest::newRow("1 KiB of doubled 0xFF is still an answer")
        << QByteArray(2 * T::kMaxSubnegotiation, char(0xFF)) << false;
    QTest::newRow("one byte more breaks the stream") << limit + 'a' << true;
    // The body is already full when IAC 'a' comes. That pair is neither a doubled 0xFF nor the
    // end, and it must still count against the bound.
    QTest::newRow("a lone 0xFF past the bound breaks it too")
        << limit + bytes({T::Iac, 'a'}) << true;
}

// A subnegotiation without its end would swallow the rest of the stream: past the bound the
// codec takes nothing more and says the stream is broken.
void TestTelnetCodec::subnegotiationBound()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, broken);

    T codec;
    codec.greeting();
    const QByteArray input = bytes({'x', T::Iac, T::Sb}) + body; // the option byte counts
    QCOMPARE(codec.decode(input), QByteArray("x"));
    QCOMPARE(codec.broken(), broken);
    const QByteArray after = bytes({T::Iac, T::Se}) + "board";
    // A codec that is still whole closes the body at IAC SE and returns "board". A broken one
    // stays broken: the late end does not revive it.
    QCOMPARE(codec.decode(after), broken ? QByteArray() : QByteArray("board"));
    QCOMPARE(codec.broken(), broken);
}

void TestTelnetCodec::encode_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("record as it is") << true << QByteArray("11PY0XYZ") << QByteArray("11PY0XYZ");
    QTest::newRow("0xFF doubled") << true << bytes({0xFF, 'a', 0xFF})
                                  << bytes({0xFF, 0xFF, 'a', 0xFF, 0xFF});
    QTest::newRow("CR alone in binary") << true << QByteArray("a\rb") << QByteArray("a\rb");
    // The CR at the end of the data gets its NUL at once, without waiting for another byte. A CR
    // LF pair therefore has to be passed in one call to stay as it is.
    QTest::newRow("CR alone outside binary gets NUL")
        << false << QByteArray("a\rb\r") << bytes({'a', '\r', 0, 'b', '\r', 0});
    QTest::newRow("CR LF outside binary") << false << QByteArray("a\r\n") << QByteArray("a\r\n");
}

void TestTelnetCodec::encode()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);

    T codec;
    codec.greeting();
    // The server's DO or DONT governs what we send, while its WILL or WONT, used in decode(),
    // governs what we receive.
    codec.decode(bytes({T::Iac, binary ? T::Do : T::Dont, T::OptBinary}));
    QCOMPARE(codec.encode(data), wire);
}

void TestTelnetCodec::commands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("wire");

    const QByteArray head = bytes({T::Iac, T::Sb, T::OptComPort});
    const QByteArray tail = bytes({T::Iac, T::Se});
    // The speed goes out as four bytes, highest first: 9600 is 0x2580, hence 0, 0, 0x25, 0x80.
    QTest::newRow("9600 baud") << T::setBaudRate(9600)
                               << head + bytes({1, 0, 0, 0x25, 0x80}) + tail;
    QTest::newRow("115200 baud") << T::setBaudRate(115200)
                                 << head + bytes({1, 0, 0x01, 0xC2, 0x00}) + tail;
    // Escaping covers the command's body too; a single 0xFF here would be read with the IAC of the
    // tail.
    QTest::newRow("0xFF in the speed doubled")
        << T::setBaudRate(0xFF) << head + bytes({1, 0, 0, 0, 0xFF, 0xFF}) + tail;
    QTest::newRow("DTR on") << T::setControl(T::ControlDtrOn) << head + bytes({5, 8}) + tail;
    QTest::newRow("DTR off") << T::setControl(T::ControlDtrOff) << head + bytes({5, 9}) + tail;
    QTest::newRow("RTS on") << T::setControl(T::ControlRtsOn) << head + bytes({5, 11}) + tail;
    QTest::newRow("RTS off") << T::setControl(T::ControlRtsOff) << head + bytes({5, 12}) + tail;
    QTest::newRow("eight data bits")
        << T::comPortCommand(T::SetDataSize, bytes({8})) << head + bytes({2, 8}) + tail;
}

void TestTelnetCodec::commands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, wire);
    // The static builders already ran while the table was filled, so only their results are left
    // to compare.
    QCOMPARE(command, wire);
}

QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
