/*
 * Compares two settings records position by position and words a field's label and value for
 * display; nothing is kept between calls.
 */
#include "settingsdiff.h"

namespace colvetra::settingsdiff {

QString label(const record::Field &field)
{
    QString text = QString::fromUtf8(field.label);
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString windowValue(const record::Field &field, const record::Value &value)
{
    switch (field.kind) {
    case record::Kind::Flag:
        return value.number != 0 ? QStringLiteral("Ativado") : QStringLiteral("Desativado");
    case record::Kind::List: {
        const QStringList &items = record::listItems(field.setting);
        // With three items, 0 to 2 pick a text, while -1 or 3 would index outside the list and is
        // shown as a number instead.
        if (value.number >= 0 && value.number < items.size())
            return items[value.number];
        return QStringLiteral("fora da lista (%1)").arg(value.number);
    }
    // Named without a default, so compilers that warn about unhandled enumerators can point out a
    // new kind.
    case record::Kind::Choice:
    case record::Kind::Number:
    case record::Kind::Callsign:
    case record::Kind::Tolerance:
    case record::Kind::Password:
        break;
    }
    return record::displayValue(field, value);
}

QList<Difference> between(const record::Values &older, const record::Values &newer)
{
    QList<Difference> out;
    for (int i = 0; i < record::kFieldCount; ++i) {
        // Values are paired by index alone, so both records must share one field order.
        if (older[std::size_t(i)] != newer[std::size_t(i)])
            out.append(Difference{i, older[std::size_t(i)], newer[std::size_t(i)]});
    }
    return out;
}

} // namespace colvetra::settingsdiff
