#pragma once

// The telnet framing a serial-to-network server (ser2net) speaks on an RFC 2217 port: data
// bytes with 0xFF doubled, option negotiation, and the COM-PORT-OPTION (44) commands that set
// the far serial port's speed, framing and DTR/RTS lines. No sockets here: bytes in, bytes
// out, so the framing can be checked on its own.

#include <QByteArray>
#include <array>

namespace colvetra {

class TelnetCodec {
public:
    enum : quint8 {
        Se = 240,
        Nop = 241,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,
    };
    enum : quint8 {
        OptBinary = 0,
        OptEcho = 1,
        OptSuppressGoAhead = 3,
        OptComPort = 44,
    };
    // COM-PORT-OPTION commands from the client; the server answers each with 100 added.
    enum : quint8 {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        PurgeData = 12,
    };
    enum : quint8 {
        ParityNone = 1,
        StopSizeOne = 1,
        ControlNoFlow = 1,
        ControlDtrOn = 8,
        ControlDtrOff = 9,
        ControlRtsOn = 11,
        ControlRtsOff = 12,
        PurgeBoth = 3,
    };

    // Whether the server agreed that we send COM-PORT-OPTION commands.
    enum class ComPort { Pending, Accepted, Refused };

    TelnetCodec();

    // What the client says as soon as it is connected: it will speak COM-PORT-OPTION and
    // wants binary both ways, so carriage returns travel as they are.
    QByteArray greeting();

    // Takes bytes from the server; returns the serial data among them. Answers owed to the
    // server's negotiation collect in takeReplies().
    QByteArray decode(const QByteArray &bytes);
    QByteArray takeReplies();

    // Serial data for the server: 0xFF doubled, and outside binary mode a lone carriage return
    // followed by NUL, as telnet requires.
    QByteArray encode(const QByteArray &data) const;

    // One COM-PORT-OPTION command, its value escaped.
    static QByteArray comPortCommand(quint8 command, const QByteArray &value);
    static QByteArray setBaudRate(quint32 baudRate);
    static QByteArray setControl(quint8 control);

    ComPort comPort() const;

    // The longest subnegotiation the server may send. The answers to our commands are a few
    // bytes; one that never ends would swallow the rest of the stream.
    static constexpr int kMaxSubnegotiation = 1024;
    // The server broke the framing (a subnegotiation past kMaxSubnegotiation): decode() took
    // nothing from that point on, and the connection should end.
    bool broken() const { return m_state == State::Broken; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac, Broken };
    enum class Side : quint8 { No, WantYes, Yes };

    static bool weAccept(quint8 option);
    static bool theyMay(quint8 option);
    void negotiate(quint8 verb, quint8 option);
    void reply(quint8 verb, quint8 option);

    State m_state = State::Data;
    quint8 m_verb = 0;
    int m_subLength = 0;
    bool m_lastWasCr = false;
    QByteArray m_replies;
    std::array<Side, 256> m_us{};  // options we perform
    std::array<Side, 256> m_him{}; // options the server performs
    bool m_comPortRefused = false;
};

} // namespace colvetra
