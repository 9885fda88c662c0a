#pragma once

// How the commands print settings: one a line with the window's label, or as JSON with a
// fixed English key per setting, so scripts do not depend on the window's wording.

#include "record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace colvetra::cli {

// The JSON key of the field at this index of record::fields(), as its field names it.
QString jsonKey(int fieldIndex);

// A value as the user reads it: a list's choice by its text, "sim" or "não", a radio
// button's caption, the number, the text with its control characters and backslashes escaped
// as in JSON ("\u001b", "\n", "\\"), so it cannot drive a terminal or break a line.
QString valueText(const record::Field &field, const record::Value &value);

// "label: value", one a line, in record order.
QStringList settingLines(const record::Values &values);

// "label: A → B" for each setting that differs, in record order.
QStringList differenceLines(const record::Values &a, const record::Values &b);

// One JSON object, keys in record order: on/off settings as true/false, radio pairs as a
// fixed English word, lists as their position (0 = the first item), numbers as numbers, texts as
// strings. Ends with a line break. Written by hand rather than through QJsonObject, which
// sorts its keys: a person reading the output, or diffing two of them, finds the settings in
// the order the window and the record have them.
QByteArray settingsJson(const record::Values &values);

// The settings that differ as a JSON array, in record order, one object a line:
// {"key": "tot", "label": "TOT", "a": 180, "b": 200}, the values as settingsJson() gives them.
// "[]" when none differs. Ends with a line break.
QByteArray differencesJson(const record::Values &a, const record::Values &b);

} // namespace colvetra::cli
