/*
 * Turns record values into lines for people and into JSON for scripts. The functions that print a
 * whole record walk record::fields() by index, so a position in that list ties a value to its
 * label and its JSON key and sets the order of the output. On the text side valueText() escapes
 * what it shows; on the JSON side jsonValue() picks the JSON type from the field's kind and
 * jsonString() quotes and escapes. The two difference functions take their pairs from
 * settingsdiff::between() and only format them.
 */
#include "settingstext.h"

#include "settingsdiff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace colvetra::cli {

namespace {

QByteArray jsonString(const QString &text)
{
    // A one-element array is the shortest way to Qt's escaping of a lone string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The text TOT comes out as ["TOT"], 7 bytes; mid(1, 5) leaves "TOT" with its quotes, so
    // callers add none.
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
        // The cases end in continue, which goes on to the next character; only the default's break
        // reaches the range test below the switch.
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
    return QString::fromLatin1(record::fields().at(std::size_t(fieldIndex)).key);
}

QString valueText(const record::Field &field, const record::Value &value)
{
    return escapedText(record::displayValue(field, value));
}

QStringList settingLines(const record::Values &values)
{
    QStringList lines;
    const auto &fields = record::fields();
    // Index i must mean the same setting in both lists: values runs parallel to fields().
    for (std::size_t i = 0; i < fields.size(); ++i)
        lines << settingsdiff::label(fields[i]) + QStringLiteral(": ") +
                     valueText(fields[i], values[i]);
    return lines;
}

QStringList differenceLines(const record::Values &a, const record::Values &b)
{
    QStringList lines;
    for (const settingsdiff::Difference &d : settingsdiff::between(a, b)) {
        const record::Field &field = record::fields()[std::size_t(d.field)];
        // One arg() call with three texts fills all the places in a single pass, so a "%2" inside
        // a value is printed as it is and not filled in.
        lines << QStringLiteral("%1: %2 → %3")
                     .arg(settingsdiff::label(field), valueText(field, d.older),
                          valueText(field, d.newer));
    }
    return lines;
}

namespace {

QByteArray jsonValue(const record::Field &field, const record::Value &value)
{
    switch (field.kind) {
    case record::Kind::Flag:
        return value.number != 0 ? "true" : "false";
    case record::Kind::Choice:
        // The number 1 takes words[0]; any other number, 0 included, takes words[1].
        return jsonString(QString::fromLatin1(field.words[value.number == 1 ? 0 : 1]));
    case record::Kind::Number:
    case record::Kind::List:
    case record::Kind::Tolerance:
        return QByteArray::number(value.number);
    case record::Kind::Callsign:
    case record::Kind::Password: // leading zeros count
        break;
    }
    // Reached by the kinds that break above: "0042" as a string keeps its zeros, which a JSON
    // number could not.
    return jsonString(value.text);
}

} // namespace

QByteArray settingsJson(const record::Values &values)
{
    QByteArray out = "{\n";
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += "  " + jsonString(jsonKey(int(i))) + ": " + jsonValue(fields[i], values[i]);
        // JSON allows no comma after the last member: with three fields, i = 0 and 1 end in a
        // comma and i = 2 does not.
        out += i + 1 < fields.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

QByteArray differencesJson(const record::Values &a, const record::Values &b)
{
    const QList<settingsdiff::Difference> found = settingsdiff::between(a, b);
    // Without this return an empty result would print its brackets on two lines.
    if (found.isEmpty())
        return "[]\n";
    QByteArray out = "[\n";
    for (qsizetype i = 0; i < found.size(); ++i) {
        const settingsdiff::Difference &d = found[i];
        const record::Field &field = record::fields()[std::size_t(d.field)];
        out += "  {\"key\": " + jsonString(jsonKey(d.field)) +
               ", \"label\": " + jsonString(settingsdiff::label(field)) +
               ", \"a\": " + jsonValue(field, d.older) + ", \"b\": " + jsonValue(field, d.newer) +
               "}";
        out += i + 1 < found.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

} // namespace colvetra::cli
