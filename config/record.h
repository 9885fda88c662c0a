#pragma once

// The configuration record: the 55 ASCII characters in fixed positions that carry every
// setting of the board. The same text goes to the board, comes back in its boot output
// and sits Base64-wrapped in ".bk" files. One table of fields drives both directions.

#include "error.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace colvetra::record {

constexpr int kLength = 55;

enum class Kind {
    Flag,      // one digit; converted as an integer, any non-zero value checks the box
    Choice,    // one character of a radio pair; exactly "1" picks the first button
    Callsign,  // ten characters, upper case, right-padded with spaces
    Number,    // decimal digits left-padded with "0" (up-down positions, list indexes)
    Tolerance, // the "Rab:" edit: its text left-padded with "0" to four characters
    Password,  // the DTMF password, four characters verbatim
};

struct Field {
    const char *setting; // object name of the control that holds the setting
    const char *label;   // how the window names the setting to the user
    int offset;
    int width;
    Kind kind;
};

constexpr int kFieldCount = 30;
const std::array<Field, kFieldCount> &fields();
// Index in fields() of the field held by the named control, or -1.
int fieldIndex(const char *setting);

// The value of one field as the window holds it.
//  Flag, Choice: number is 1 (checked / first button) or 0.
//  Number: number is the converted integer, unchanged (it may lie outside the control's range).
//  Tolerance: number is the converted integer and text its decimal form; building uses text.
//  Callsign: text is the field with characters <= ' ' trimmed at both ends, case kept.
//  Password: text is the four characters verbatim.
struct Value {
    int number = 0;
    QString text;
    bool operator==(const Value &o) const { return number == o.number && text == o.text; }
    bool operator!=(const Value &o) const { return !(*this == o); }
};
using Values = std::array<Value, kFieldCount>;

// Converts the text as the board's integer rules do: leading blanks and tabs, one sign,
// leading zeros and the prefixes "$", "0x", "x" (hexadecimal), "&" (octal) and "%" (binary)
// are accepted; anything else, an empty text and trailing blanks included, throws Error
// naming the characters.
int toInt(const QByteArray &text);

// Checks every field of the first 55 characters before returning any value, so a record
// with one bad field gives nothing: throws Error naming the characters and the field.
// Throws Error too when the record is shorter than 55 characters. Bytes are read as Latin-1.
Values parse(const QByteArray &record);

// Builds exactly 55 printable ASCII characters, or throws Error with the Portuguese message
// the user sees: the password message when the password is not four printable characters,
// otherwise a message naming the setting (a list left without a choice, a callsign with a
// character outside printable ASCII or longer than ten, a "Rab:" text that is not 0-4 digits).
QByteArray build(const Values &values);

// The message shown when the password is not four characters.
QString passwordMessage();

} // namespace colvetra::record
