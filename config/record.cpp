#include "record.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace colvetra::record {

namespace {

// The lists' choices, as the window shows them.
QStringList beeps()
{
    QStringList items{QStringLiteral("Sem Bip")};
    for (int i = 1; i <= 20; ++i)
        items << QStringLiteral("Bip %1").arg(i);
    return items;
}

QStringList tones()
{
    QStringList items;
    for (int hz = 400; hz <= 1300; hz += 100)
        items << QStringLiteral("%1Hz").arg(hz);
    return items;
}

QStringList speeds()
{
    QStringList items{QStringLiteral("1 - Rápido")};
    for (int i = 2; i <= 8; ++i)
        items << QString::number(i);
    items << QStringLiteral("9 - Lento");
    return items;
}

QStringList orders()
{
    return {QStringLiteral("Antes do CW"), QStringLiteral("Depois do CW"),
            QStringLiteral("Alternar Entre CW")};
}

QStringList polarities()
{
    return {QStringLiteral("LOW (0) quando ativo"), QStringLiteral("HIGH (1) quando ativo")};
}

// The radio pairs' captions: the button a "1" picks, then the other.
QStringList levels()
{
    return {QStringLiteral("HIGH"), QStringLiteral("LOW")};
}

QStringList modes()
{
    return {QStringLiteral("Operação Como Link de 2 Sentidos"),
            QStringLiteral("Operação Repetidora Convencional")};
}

// A row of the table below: a field as it is written once. Its offset follows from the widths
// of the rows before it; its texts are made on first use, as a QStringList cannot be made at
// compile time.
struct Row {
    Setting setting;
    const char *key;
    const char *label;
    int width;
    Kind kind;
    int initial;
    QStringList (*items)() = nullptr;
    std::array<const char *, 2> words = {};
};

// Every setting of the board, in record order. Both directions, the window and the command
// line walk this one table; a new setting is a new row here, its value in Setting, its control
// in the window's form and its binding.
using S = Setting;
using K = Kind;
constexpr Row kRows[] = {
    {S::Beacon, "beacon", "Ativar Identificação", 1, K::Flag, 0},
    {S::BeaconOnLink, "beacon_on_link", "Reproduzir no Link (Identificação)", 1, K::Flag, 0},
    {S::Callsign, "callsign", "Indicativo", 10, K::Callsign, 0},
    {S::BeaconInterval, "beacon_interval", "Intervalo da identificação", 2, K::Number, 10},
    {S::CwTone, "cw_tone", "Tom CW", 1, K::List, 5, tones},
    {S::CwSpeed, "cw_speed", "Velocidade CW", 1, K::List, 3, speeds},
    {S::VoiceId, "voice_id", "Módulo Voice-ID", 1, K::Flag, 0},
    {S::VoiceIdDuration, "voice_id_duration", "Duração do Voice-ID", 2, K::Number, 10},
    {S::VoiceIdLevel,
     "voice_id_level",
     "Nível do Voice-ID (HIGH/LOW)",
     1,
     K::Choice,
     1,
     levels,
     {"high", "low"}},
    {S::VoiceIdOrder, "voice_id_order", "Ordem do Voice-ID", 1, K::List, 0, orders},
    {S::RxBeep, "rx_beep", "Bip de cortesia (RX)", 2, K::List, 1, beeps},
    {S::RxBeepRotates, "rx_beep_rotating", "Bip Rotativo (RX)", 1, K::Flag, 0},
    {S::RxBeepInterval, "rx_beep_interval", "Intervalo do bip rotativo (RX)", 2, K::Number, 6},
    {S::LinkBeep, "link_beep", "Bip de cortesia (Link)", 2, K::List, 2, beeps},
    {S::LinkBeepRotates, "link_beep_rotating", "Bip Rotativo (Link)", 1, K::Flag, 0},
    {S::LinkBeepInterval, "link_beep_interval", "Intervalo do bip rotativo (Link)", 2, K::Number,
     6},
    {S::BeepOnLink, "beep_on_link", "Tocar o Bip no Link", 1, K::Flag, 0},
    {S::OperatingMode,
     "mode",
     "Modo de operação",
     1,
     K::Choice,
     0,
     modes,
     {"link_duplex", "conventional"}},
    {S::RxCor, "rx_cor", "COR do rádio RX", 1, K::List, 0, polarities},
    {S::LinkCor, "link_cor", "COR do rádio Link", 1, K::List, 0, polarities},
    {S::Tot, "tot", "TOT:", 3, K::Number, 180},
    {S::Tolerance, "rab", "Rab:", 4, K::Tolerance, 500},
    {S::Cooler, "cooler", "Cooler:", 3, K::Number, 30},
    {S::Password, "dtmf_password", "Senha DTMF", 4, K::Password, 0},
    {S::RepeaterDisabled, "repeater_disabled", "Repetidor Desabilitado", 1, K::Flag, 0},
    {S::LinkRadioDisabled, "link_radio_disabled", "Rádio Link Desabilitado", 1, K::Flag, 0},
    {S::HideDtmf, "hide_dtmf", "Esconde DTMF", 1, K::Flag, 1},
    {S::LogicInputAlarm, "logic_input_alarm", "Alarme da Entrada Lógica", 1, K::Flag, 1},
    {S::BeepDuringId, "beep_on_identification", "Bip na Identificação", 1, K::Flag, 1},
    {S::LogicOutput, "logic_output", "Saída Lógica Ativa", 1, K::Flag, 0},
};

// The table, Setting and kLength checked against each other at compile time: a setting added
// without its row, or a row without its setting, does not build.
static_assert(std::size(kRows) == std::size_t(kFieldCount),
              "every value of Setting has exactly one row in the table");

constexpr bool rowsInSettingOrder()
{
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].setting != Setting(i))
            return false;
    }
    return true;
}
static_assert(rowsInSettingOrder(), "the rows are in the order of Setting, which is record order");

constexpr int widthsSum()
{
    int sum = 0;
    for (const Row &row : kRows)
        sum += row.width;
    return sum;
}
static_assert(widthsSum() == kLength, "kLength is the sum of the fields' widths");

// Each row holds what its kind needs and nothing else: lists and radio pairs their texts, radio
// pairs their two JSON words, flags and radio pairs an initial 0 or 1.
constexpr bool rowsMatchTheirKinds()
{
    for (const Row &row : kRows) {
        const bool choice = row.kind == Kind::Choice;
        const bool texts = choice || row.kind == Kind::List;
        const bool anyWord = row.words[0] != nullptr || row.words[1] != nullptr;
        const bool bothWords = row.words[0] != nullptr && row.words[1] != nullptr;
        if ((row.items != nullptr) != texts || (choice ? !bothWords : anyWord))
            return false;
        if ((choice || row.kind == Kind::Flag) && row.initial != 0 && row.initial != 1)
            return false;
    }
    return true;
}
static_assert(rowsMatchTheirKinds(), "a row lacks what its kind needs, or has what it does not");

std::array<Field, kFieldCount> makeFields()
{
    std::array<Field, kFieldCount> table;
    int offset = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row &row = kRows[i];
        table[i] = Field{row.setting,
                         row.key,
                         row.label,
                         offset,
                         row.width,
                         row.kind,
                         row.items ? row.items() : QStringList(),
                         row.words,
                         row.initial};
        offset += row.width;
    }
    return table;
}

QString label(const Field &field)
{
    return QString::fromUtf8(field.label);
}

// The characters as the user should read them in a message: control bytes would vanish or
// cut the text short, so they are shown by their code.
QString shown(const QByteArray &text)
{
    QString out;
    for (char c : text) {
        const uchar u = static_cast<uchar>(c);
        if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QChar(u);
    }
    return out;
}

bool isPrintableAscii(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() <= 0x7e;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

QString trimControls(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString upperAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return out;
}

QByteArray padLeft(const QByteArray &text, int width)
{
    return QByteArray(qMax(0, width - int(text.size())), '0') + text;
}

} // namespace

const std::array<Field, kFieldCount> &fields()
{
    // Built on first use: the items are QStrings, and other statics may ask for the table.
    static const std::array<Field, kFieldCount> table = makeFields();
    return table;
}

int fieldIndex(Setting setting)
{
    return int(setting);
}

const Field &field(Setting setting)
{
    return fields()[std::size_t(fieldIndex(setting))];
}

const QStringList &listItems(Setting setting)
{
    static const QStringList none;
    const Field &f = field(setting);
    return f.kind == Kind::List ? f.items : none;
}

const QStringList &choiceCaptions(Setting setting)
{
    static const QStringList none;
    const Field &f = field(setting);
    return f.kind == Kind::Choice ? f.items : none;
}

int toInt(const QByteArray &text)
{
    const auto fail = [&text]() {
        return Error(QStringLiteral("\"%1\" não é um número inteiro válido").arg(shown(text)));
    };
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i < n && text[i] == '&') {
        base = 8;
        ++i;
    } else if (i < n && text[i] == '%') {
        base = 2;
        ++i;
    }
    if (i == n)
        throw fail();
    // The magnitude may reach 2^31 only when the sign makes it the smallest int.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 value = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i]);
        if (digit >= base)
            throw fail();
        value = value * base + digit;
        if (value > limit)
            throw fail();
    }
    return int(negative ? -value : value);
}

Values defaults(const QString &password)
{
    Values values;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field &field = fields()[std::size_t(i)];
        Value &value = values[i];
        switch (field.kind) {
        case Kind::Flag:
        case Kind::Choice:
        case Kind::Number:
        case Kind::List:
            value.number = field.initial;
            break;
        case Kind::Tolerance:
            value.number = field.initial;
            value.text = QString::number(field.initial);
            break;
        case Kind::Callsign:
            break; // empty
        case Kind::Password:
            value.text = password;
            break;
        }
    }
    return values;
}

Values parse(const QByteArray &record)
{
    if (record.size() < kLength) {
        throw Error(QStringLiteral("O registro de configuração está incompleto: tem %1 dos %2 "
                                   "caracteres.")
                        .arg(record.size())
                        .arg(kLength));
    }
    Values values;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field &field = fields()[std::size_t(i)];
        const QByteArray raw = record.mid(field.offset, field.width);
        Value &value = values[i];
        try {
            switch (field.kind) {
            case Kind::Flag:
                value.number = toInt(raw) != 0 ? 1 : 0;
                break;
            case Kind::Choice:
                value.number = raw == "1" ? 1 : 0;
                break;
            case Kind::Callsign:
                value.text = trimControls(QString::fromLatin1(raw));
                break;
            case Kind::Number:
            case Kind::List:
                value.number = toInt(raw);
                break;
            case Kind::Tolerance:
                value.number = toInt(raw);
                value.text = QString::number(value.number);
                break;
            case Kind::Password:
                value.text = QString::fromLatin1(raw);
                break;
            }
        } catch (const Error &e) {
            // One arg() call: the offending characters may themselves hold "%2".
            throw Error(QStringLiteral("%1 (%2, posição %3 do registro).")
                            .arg(e.text(), label(field), QString::number(field.offset)));
        }
    }
    return values;
}

QByteArray build(const Values &values)
{
    const QString &secret = values[std::size_t(fieldIndex(Setting::Password))].text;
    if (!passwordFits(secret))
        throw Error(passwordMessage());

    QByteArray record;
    record.reserve(kLength);
    for (int i = 0; i < kFieldCount; ++i) {
        const Field &field = fields()[std::size_t(i)];
        const Value &value = values[i];
        switch (field.kind) {
        case Kind::Flag:
        case Kind::Choice:
            record += value.number != 0 ? '1' : '0';
            break;
        case Kind::Callsign:
            if (value.text.size() > field.width) {
                throw Error(QStringLiteral("\"%1\" aceita no máximo %2 caracteres.")
                                .arg(label(field))
                                .arg(field.width));
            }
            if (!std::all_of(value.text.begin(), value.text.end(), isPrintableAscii)) {
                throw Error(QStringLiteral("\"%1\" aceita apenas letras sem acento, algarismos e "
                                           "símbolos do teclado.")
                                .arg(label(field)));
            }
            record += upperAscii(value.text).toLatin1().leftJustified(field.width, ' ');
            break;
        case Kind::Number:
        case Kind::List: {
            if (value.number < 0 && field.kind == Kind::List)
                throw Error(QStringLiteral("Escolha uma opção em \"%1\".").arg(label(field)));
            const QByteArray digits = QByteArray::number(value.number);
            if (value.number < 0 || digits.size() > field.width) {
                throw Error(QStringLiteral("\"%1\" deve ficar entre 0 e %2 (valor: %3).")
                                .arg(label(field), QString(field.width, QLatin1Char('9')),
                                     QString::number(value.number)));
            }
            record += padLeft(digits, field.width);
            break;
        }
        case Kind::Tolerance: {
            const bool digitsOnly = std::all_of(value.text.begin(), value.text.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
            if (value.text.size() > field.width || !digitsOnly) {
                throw Error(QStringLiteral("\"%1\" deve ter de 0 a %2 algarismos.")
                                .arg(label(field))
                                .arg(field.width));
            }
            record += padLeft(value.text.toLatin1(), field.width);
            break;
        }
        case Kind::Password:
            record += secret.toLatin1();
            break;
        }
    }
    return record;
}

QByteArray buildForBoard(const Values &values)
{
    const QString &secret = values[std::size_t(fieldIndex(Setting::Password))].text;
    const bool digits = std::all_of(secret.begin(), secret.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!digits)
        throw Error(passwordMessage());
    return build(values);
}

QString passwordMessage()
{
    return QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!");
}

bool passwordFits(const QString &password)
{
    return password.size() == field(Setting::Password).width &&
           std::all_of(password.begin(), password.end(), isPrintableAscii);
}

QString displayValue(const Field &field, const Value &value)
{
    switch (field.kind) {
    case Kind::Flag:
        return value.number != 0 ? QStringLiteral("sim") : QStringLiteral("não");
    case Kind::Choice:
        return choiceCaptions(field.setting).value(value.number == 1 ? 0 : 1);
    case Kind::List: {
        const QStringList &items = listItems(field.setting);
        if (value.number >= 0 && value.number < items.size())
            return items[value.number];
        return QString::number(value.number);
    }
    case Kind::Number:
        return QString::number(value.number);
    case Kind::Callsign:
    case Kind::Tolerance:
    case Kind::Password:
        return value.text;
    }
    return QString();
}

} // namespace colvetra::record
