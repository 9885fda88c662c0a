#include "settingstext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <array>

namespace colvetra::cli {

namespace {

// The JSON key of each setting, by its place in the record (offsets never move: the board
// reads them). Radio pairs name the button a "1" picks and the other one.
struct KeySpec {
    int offset;
    const char *key;
    const char *first = nullptr;  // Choice: the value of "1"
    const char *second = nullptr; // Choice: the value of anything else
};

constexpr std::array<KeySpec, record::kFieldCount> kKeys = {{
    {0, "beacon"},
    {1, "beacon_on_link"},
    {2, "callsign"},
    {12, "beacon_interval"},
    {14, "cw_tone"},
    {15, "cw_speed"},
    {16, "voice_id"},
    {17, "voice_id_duration"},
    {19, "voice_id_level", "high", "low"},
    {20, "voice_id_order"},
    {21, "rx_beep"},
    {23, "rx_beep_rotating"},
    {24, "rx_beep_interval"},
    {26, "link_beep"},
    {28, "link_beep_rotating"},
    {29, "link_beep_interval"},
    {31, "beep_on_link"},
    {32, "mode", "link_duplex", "conventional"},
    {33, "rx_cor"},
    {34, "link_cor"},
    {35, "tot"},
    {38, "rab"},
    {42, "cooler"},
    {45, "dtmf_password"},
    {49, "repeater_disabled"},
    {50, "link_radio_disabled"},
    {51, "hide_dtmf"},
    {52, "logic_input_alarm"},
    {53, "beep_on_identification"},
    {54, "logic_output"},
}};

const KeySpec *keySpec(const record::Field &field)
{
    for (const KeySpec &spec : kKeys) {
        if (spec.offset == field.offset)
            return &spec;
    }
    return nullptr;
}

QByteArray jsonString(const QString &text)
{
    // A one-element array is the shortest way to Qt's escaping of a lone string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A text from a file or a board, safe to print on a terminal: control characters (C0, DEL and
// C1, which the record's Latin-1 bytes can hold) escaped as JSON escapes them, and the
// backslash doubled so an escape cannot be faked. A raw ESC would drive the terminal, a line
// break would forge a "label: value" line.
QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\b':
            out += QStringLiteral("\\b");
            continue;
        case u'\f':
            out += QStringLiteral("\\f");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        default:
            break;
        }
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

QString jsonKey(int fieldIndex)
{
    const record::Field &field = record::fields().at(fieldIndex);
    const KeySpec *spec = keySpec(field);
    return spec ? QString::fromLatin1(spec->key) : QString();
}

QString labelOf(const record::Field &field)
{
    QString label = QString::fromUtf8(field.label);
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label;
}

QString valueText(const record::Field &field, const record::Value &value)
{
    return escapedText(record::displayValue(field, value));
}

QStringList settingLines(const record::Values &values)
{
    QStringList lines;
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << labelOf(fields[i]) + QStringLiteral(": ") + valueText(fields[i], values[i]);
    return lines;
}

QStringList differenceLines(const record::Values &a, const record::Values &b)
{
    QStringList lines;
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString left = valueText(fields[i], a[i]);
        const QString right = valueText(fields[i], b[i]);
        if (left != right || a[i] != b[i])
            lines << QStringLiteral("%1: %2 → %3").arg(labelOf(fields[i]), left, right);
    }
    return lines;
}

QByteArray settingsJson(const record::Values &values)
{
    QByteArray out = "{\n";
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const record::Field &field = fields[i];
        const record::Value &value = values[i];
        const KeySpec &spec = *keySpec(field); // every field has one (tested)
        QByteArray text;
        switch (field.kind) {
        case record::Kind::Flag:
            text = value.number != 0 ? "true" : "false";
            break;
        case record::Kind::Choice:
            text = value.number == 1 ? jsonString(QString::fromLatin1(spec.first))
                                     : jsonString(QString::fromLatin1(spec.second));
            break;
        case record::Kind::Number:
        case record::Kind::List:
        case record::Kind::Tolerance:
            text = QByteArray::number(value.number);
            break;
        case record::Kind::Callsign:
        case record::Kind::Password: // leading zeros count
            text = jsonString(value.text);
            break;
        }
        out += "  " + jsonString(jsonKey(int(i))) + ": " + text;
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

} // namespace colvetra::cli
