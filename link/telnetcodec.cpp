#include "telnetcodec.h"

namespace colvetra {

TelnetCodec::TelnetCodec()
{
    m_us.fill(Side::No);
    m_him.fill(Side::No);
}

QByteArray TelnetCodec::greeting()
{
    QByteArray out;
    // Asked for first; whatever the server offers at the same time counts as its answer.
    for (quint8 option : {quint8(OptComPort), quint8(OptBinary)}) {
        m_us[option] = Side::WantYes;
        out.append(char(Iac)).append(char(Will)).append(char(option));
    }
    m_him[OptBinary] = Side::WantYes;
    out.append(char(Iac)).append(char(Do)).append(char(OptBinary));
    return out;
}

bool TelnetCodec::weAccept(quint8 option)
{
    return option == OptBinary || option == OptSuppressGoAhead || option == OptComPort;
}

// The server's echo is accepted as ser2net offers it: it tells a terminal not to echo
// locally; no data comes back for it.
bool TelnetCodec::theyMay(quint8 option)
{
    return option == OptBinary || option == OptSuppressGoAhead || option == OptEcho ||
           option == OptComPort;
}

void TelnetCodec::reply(quint8 verb, quint8 option)
{
    m_replies.append(char(Iac)).append(char(verb)).append(char(option));
}

// The "Q method" of RFC 1143, without its queue: an answer only when the state changes, so
// two programs that both ask never loop.
void TelnetCodec::negotiate(quint8 verb, quint8 option)
{
    switch (verb) {
    case Do:
        if (!weAccept(option)) {
            reply(Wont, option);
        } else if (m_us[option] == Side::No) {
            m_us[option] = Side::Yes;
            reply(Will, option);
        } else {
            m_us[option] = Side::Yes;
        }
        break;
    case Dont:
        if (m_us[option] == Side::Yes)
            reply(Wont, option);
        if (option == OptComPort)
            m_comPortRefused = true;
        m_us[option] = Side::No;
        break;
    case Will:
        if (!theyMay(option)) {
            reply(Dont, option);
        } else if (m_him[option] == Side::No) {
            m_him[option] = Side::Yes;
            reply(Do, option);
        } else {
            m_him[option] = Side::Yes;
        }
        break;
    case Wont:
        if (m_him[option] == Side::Yes)
            reply(Dont, option);
        m_him[option] = Side::No;
        break;
    default:
        break;
    }
}

QByteArray TelnetCodec::decode(const QByteArray &bytes)
{
    QByteArray data;
    data.reserve(bytes.size());
    for (char c : bytes) {
        const quint8 b = quint8(c);
        switch (m_state) {
        case State::Broken:
            return data;
        case State::Data:
            if (b == Iac) {
                m_state = State::Iac;
            } else if (b == 0 && m_lastWasCr && m_him[OptBinary] != Side::Yes) {
                m_lastWasCr = false; // the NUL telnet puts after a bare carriage return
            } else {
                data.append(c);
                m_lastWasCr = b == '\r';
            }
            break;
        case State::Iac:
            m_lastWasCr = false;
            if (b == Iac) {
                data.append(c);
                m_state = State::Data;
            } else if (b == Will || b == Wont || b == Do || b == Dont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == Sb) {
                m_state = State::Sub;
                m_subLength = 0;
            } else {
                m_state = State::Data; // NOP, GA and the like carry nothing for us
            }
            break;
        case State::Option:
            negotiate(m_verb, b);
            m_state = State::Data;
            break;
        case State::Sub:
            // The server's answers to our commands: it may have refused a line or a speed
            // (a pseudo-terminal has no lines), which is no failure, so they are not read.
            if (b == Iac)
                m_state = State::SubIac;
            else if (++m_subLength > kMaxSubnegotiation)
                m_state = State::Broken;
            break;
        case State::SubIac:
            if (b == Se)
                m_state = State::Data;
            else
                m_state = ++m_subLength > kMaxSubnegotiation ? State::Broken : State::Sub;
            break;
        }
    }
    return data;
}

QByteArray TelnetCodec::takeReplies()
{
    QByteArray out;
    out.swap(m_replies);
    return out;
}

QByteArray TelnetCodec::encode(const QByteArray &data) const
{
    const bool binary = m_us[OptBinary] == Side::Yes;
    QByteArray out;
    out.reserve(data.size() + 8);
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        out.append(c);
        if (quint8(c) == Iac)
            out.append(c);
        else if (!binary && c == '\r' && (i + 1 == data.size() || data.at(i + 1) != '\n'))
            out.append('\0');
    }
    return out;
}

QByteArray TelnetCodec::comPortCommand(quint8 command, const QByteArray &value)
{
    QByteArray out;
    out.append(char(Iac)).append(char(Sb)).append(char(OptComPort)).append(char(command));
    for (char c : value) {
        out.append(c);
        if (quint8(c) == Iac)
            out.append(c);
    }
    out.append(char(Iac)).append(char(Se));
    return out;
}

QByteArray TelnetCodec::setBaudRate(quint32 baudRate)
{
    QByteArray value;
    for (int shift = 24; shift >= 0; shift -= 8)
        value.append(char((baudRate >> shift) & 0xFF)); // network order
    return comPortCommand(SetBaudRate, value);
}

QByteArray TelnetCodec::setControl(quint8 control)
{
    return comPortCommand(SetControl, QByteArray(1, char(control)));
}

TelnetCodec::ComPort TelnetCodec::comPort() const
{
    if (m_us[OptComPort] == Side::Yes)
        return ComPort::Accepted;
    if (m_comPortRefused)
        return ComPort::Refused;
    return ComPort::Pending;
}

} // namespace colvetra
