#pragma once

// The configuration record: kLength ASCII characters in fixed positions that carry every
// setting of the board. The same text goes to the board, comes back in its boot output
// and sits Base64-wrapped in ".bk" files. One table of fields drives both directions.
//
// The record's shape lives here and in the table in record.cpp: a new setting is its value in
// Setting, its row in the table and kLength grown by its width. Compile-time checks there
// refuse a setting without its row, a row out of order and a length that is not the widths'
// sum; everything else (the simulator and the tests' boards included) follows from them.

#include "error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace colvetra::record {

// The record's length: the sum of the fields' widths, which record.cpp checks.
constexpr int kLength = 55;

// Every setting the record carries, in record order: one per field.
enum class Setting {
    Beacon,            // identification on
    BeaconOnLink,      // identification also on the link radio
    Callsign,          // callsign of the identification
    BeaconInterval,    // identification interval, minutes
    CwTone,            // list: "400Hz" to "1300Hz"
    CwSpeed,           // list: "1 - Rápido" to "9 - Lento"
    VoiceId,           // voice-ID module in use
    VoiceIdDuration,   // voice-ID duration, seconds
    VoiceIdLevel,      // radio pair: HIGH / LOW
    VoiceIdOrder,      // list: before, after or alternating with the CW
    RxBeep,            // list: "Sem Bip", "Bip 1" to "Bip 20"
    RxBeepRotates,     // rotate the RX beep
    RxBeepInterval,    // RX beep rotation, hours
    LinkBeep,          // list, as RxBeep
    LinkBeepRotates,   // rotate the link beep
    LinkBeepInterval,  // link beep rotation, hours
    BeepOnLink,        // play the courtesy beep on the link
    OperatingMode,     // radio pair: two-way link / conventional repeater
    RxCor,             // list: carrier-detect polarity of the RX radio
    LinkCor,           // list: carrier-detect polarity of the link radio
    Tot,               // transmit time-out
    Tolerance,         // the "Rab:" value
    Cooler,            // the "Cooler:" value
    Password,          // DTMF password
    RepeaterDisabled,  // repeater disabled
    LinkRadioDisabled, // link radio disabled
    HideDtmf,          // hide the DTMF tones
    LogicInputAlarm,   // alarm of the logic input
    BeepDuringId,      // beep during the identification
    LogicOutput,       // logic output active
    // Not a setting: how many there are. A new setting goes above it.
    Count
};

// One field per setting.
constexpr int kFieldCount = int(Setting::Count);

enum class Kind {
    Flag,      // one digit; converted as an integer, any non-zero value checks the box
    Choice,    // one character of a radio pair; exactly "1" picks the first button
    Callsign,  // ten characters, upper case, right-padded with spaces
    Number,    // decimal digits left-padded with "0": an up-down's position
    List,      // decimal digits left-padded with "0": the index of a list's choice, -1 for none
    Tolerance, // the "Rab:" edit: its text left-padded with "0" to four characters
    Password,  // the DTMF password, four characters verbatim
};

// One setting, written once: where it sits in the record, how the window and the command line
// name it, and the texts of its choices. The window fills its lists and captions from here.
struct Field {
    Setting setting;
    const char *key;   // the fixed English key of the JSON output, so scripts keep working
    const char *label; // how the window names the setting to the user (UTF-8)
    int offset;
    int width;
    Kind kind;
    // List: the choices' texts by index. Choice: the caption of the button a "1" picks, then
    // the other's.
    QStringList items = {};
    // Choice: the JSON words for the button a "1" picks, then for the other.
    std::array<const char *, 2> words = {};
    // What a new window starts with: the number of a flag or radio pair (1 checks the box or
    // picks the first button), an up-down's position, a list's index, the "Rab:" value. A
    // callsign starts empty; the password is the build's (see defaults()).
    int initial = 0;
};

// The fields in record order; fields()[i].setting is Setting(i).
const std::array<Field, kFieldCount> &fields();
// Index in fields() of the setting's field.
int fieldIndex(Setting setting);
const Field &field(Setting setting);

// The texts of a list's choices, by index, as the window's list shows them (the field's
// items); empty for a setting that is no list.
const QStringList &listItems(Setting setting);
// The captions of a radio pair's buttons: the one a "1" picks, then the other; empty for a
// setting that is no radio pair.
const QStringList &choiceCaptions(Setting setting);

// The value of one field as the window holds it.
//  Flag, Choice: number is 1 (checked / first button) or 0.
//  Number, List: number is the converted integer, unchanged (it may lie outside the control's
//  range, or the list).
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

// The values of a new window: every field's initial value, with this password (the build's,
// which the window shows). build(defaults(password)) is the record of a board with every
// setting at its default.
Values defaults(const QString &password);

// Checks every field of the first kLength characters before returning any value, so a record
// with one bad field gives nothing: throws Error naming the characters and the field.
// Throws Error too when the record is shorter than kLength characters. Bytes are read as
// Latin-1.
Values parse(const QByteArray &record);

// Builds exactly kLength printable ASCII characters, or throws Error with the Portuguese message
// the user sees: the password message when the password is not four printable characters,
// otherwise a message naming the setting (a list left without a choice, a callsign with a
// character outside printable ASCII or longer than ten, a "Rab:" text that is not 0-4 digits).
QByteArray build(const Values &values);

// build(), for a record that goes to the board: the password must also be four digits, or
// Error(passwordMessage()) is thrown. A file may hold any four printable characters (it
// loads and saves as it is), but the board would keep a password no DTMF keypad can send,
// and the repeater could no longer be controlled by radio.
QByteArray buildForBoard(const Values &values);

// The message shown when the password is not four characters, or not four digits when sent.
QString passwordMessage();

// Whether a record can carry the password: four printable ASCII characters. Reading the
// settings checks it before anything else, as build() does.
bool passwordFits(const QString &password);

// A value as a person reads it, for a command line: a list's choice by its text (the raw
// index when it lies outside the list), a flag as "sim" or "não", a radio pair by the chosen
// button's caption, a number in decimal, a text as it is.
QString displayValue(const Field &field, const Value &value);

} // namespace colvetra::record
