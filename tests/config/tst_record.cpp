// The configuration record both ways: the window's values to its characters and back.

#include "errorof.h"
#include "record.h"
#include "testdata.h"

#include <QTest>

#include <algorithm>
#include <functional>

using namespace colvetra;
using record::Setting;
using record::Value;
using record::Values;

// Exercises the conversion between a fixed-length configuration record and the window's values:
// the field table first, then parse() and build() alone, then both in a row, then the list
// captions and the text shown for a value. Most tests start from the default record, change one
// field through patched() or set(), and check both that field and that its neighbours stayed as
// they were. The expected bytes and messages are spelled out, so a change of layout or wording
// fails here. Setting is made a metatype because test columns carry it in a QVariant; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(colvetra::record::Setting)

namespace {

// The record of a window with every control at its default and the password 4826.
QByteArray defaultRecord()
{
    return testData(QStringLiteral("default.record"));
}

int indexOf(Setting setting)
{
    // Values is indexed by position in the field table, so access goes through this lookup;
    // tableCoversRecord() checks that the position equals the enum value.
    return record::fieldIndex(setting);
}

// Replaces both members of the value: leaving out the text empties it, which matters for settings
// that build() writes from their text, such as the password and Rab.
void set(Values &values, Setting setting, int number, const QString &text = QString())
{
    values[indexOf(setting)] = Value{number, text};
}

// The window's defaults, field by field, as the window would hand them over.
Values defaults()
{
    // Goes through parse(), so the tests that start here depend on it; defaultsComeFromTheTable()
    // compares the result with values that were not parsed.
    return record::parse(defaultRecord());
}

// Overwrites as many characters as the patch has, so the fields behind it keep their offsets. The
// record grows only when the patch passes its end: five bytes at offset 55 make 60. The offset
// must not exceed the record's length, since resize() leaves added bytes uninitialised and only
// the patch fills them.
QByteArray patched(int offset, const QByteArray &patch)
{
    QByteArray r = defaultRecord();
    if (offset + patch.size() > r.size())
        r.resize(offset + patch.size());
    r.replace(offset, patch.size(), patch);
    return r;
}

bool printableAscii(const QByteArray &text)
{
    // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they are below
    // 0x20, as positive ones above 0x7e. An empty array passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration. A
// slot with a partner ending in _data runs once for each row the partner adds, and QFETCH reads
// the columns by name, so a variable's name and type must match its addColumn() call.
class TstRecord : public QObject {
    Q_OBJECT
private slots:
    void tableCoversRecord();
    void defaultRecordIsBuilt_data();
    void defaultRecordIsBuilt();
    void defaultRecordParses();
    void defaultsComeFromTheTable();
    void parses_data();
    void parses();
    void parseRefuses_data();
    void parseRefuses();
    void builds_data();
    void builds();
    void buildRefuses_data();
    void buildRefuses();
    void passwordIsCheckedFirst();
    void boardTakesDigitsOnly_data();
    void boardTakesDigitsOnly();
    void rebuilds_data();
    void rebuilds();
    void listItems_data();
    void listItems();
    void onlyListsHaveItems();
    void displayValue_data();
    void displayValue();
};

// Adds up the widths to prove that the fields lie end to end without gap or overlap: the callsign
// at 2 is ten wide, so the next field must start at 12.
void TstRecord::tableCoversRecord()
{
    const auto &fields = record::fields();
    int next = 0;
    for (int i = 0; i < record::kFieldCount; ++i) {
        QCOMPARE(fields[i].offset, next);
        // A field of width zero would leave the running offset unchanged and pass the offset
        // check, so it is ruled out here.
        QVERIFY(fields[i].width > 0);
        // The table is in the order of the settings, so a setting is its field's index.
        QCOMPARE(int(fields[i].setting), i);
        QCOMPARE(record::fieldIndex(fields[i].setting), i);
        // Compares addresses, so field() has to refer to the table's own element and not to an
        // equal copy.
        QCOMPARE(&record::field(fields[i].setting), &fields[i]);
        QVERIFY(QString::fromUtf8(fields[i].label).size() > 0);
        next += fields[i].width;
    }
    // The last field has to end exactly where the record does: the flag at 54 is one wide, which
    // gives 55.
    QCOMPARE(next, record::kLength);
}

void TstRecord::defaultRecordIsBuilt_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // Written out position by position so a shifted field shows where it went wrong.
    const QList<QPair<int, QByteArray>> pieces = {
        {0, "0"},   {1, "0"},   {2, "          "}, {12, "10"},   {14, "5"},   {15, "3"},
        {16, "0"},  {17, "10"}, {19, "1"},         {20, "0"},    {21, "01"},  {23, "0"},
        {24, "06"}, {26, "02"}, {28, "0"},         {29, "06"},   {31, "0"},   {32, "0"},
        {33, "0"},  {34, "0"},  {35, "180"},       {38, "0500"}, {42, "030"}, {45, "4826"},
        {49, "0"},  {50, "0"},  {51, "1"},         {52, "1"},    {53, "1"},   {54, "0"},
    };
    // The offset goes into the row's name, so a failing row tells its position in the record.
    for (const auto &piece : pieces)
        QTest::addRow("offset %d", piece.first) << piece.first << piece.second;
}

// Takes the default record through parse() and build() and compares the result with the stored
// file and with the piece written out for this row.
void TstRecord::defaultRecordIsBuilt()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    const QByteArray built = record::build(defaults());
    QCOMPARE(built.size(), record::kLength);
    QCOMPARE(built, defaultRecord());
    // The result equals the file by now, so this line ties the file itself to the written-out
    // pieces: editing the file alone makes a row fail.
    QCOMPARE(built.mid(offset, expected.size()), expected);
}

void TstRecord::defaultRecordParses()
{
    const QByteArray r = defaultRecord();
    QCOMPARE(r.size(), record::kLength);
    const Values parsed = record::parse(r);
    // Each value, put alone into a record where every setting differs from it, gives back its
    // own characters: a field read from the wrong place would not.
    const Values distinct = record::parse(testData(QStringLiteral("distinct.record")));
    for (int i = 0; i < record::kFieldCount; ++i) {
        const record::Field &field = record::fields()[i];
        // Each pass starts again from the distinct values, so only one field at a time carries its
        // default.
        Values mixed = distinct;
        mixed[i] = parsed[i];
        // If the two records agreed in a field, swapping it would change nothing and the next
        // check would prove nothing, so the test data must differ in every field.
        QVERIFY2(mixed != distinct, field.label);
        // Only the field's own characters are compared; for the TOT, these are the three at 35,
        // which must read 180 again.
        QVERIFY2(record::build(mixed).mid(field.offset, field.width) ==
                     r.mid(field.offset, field.width),
                 field.label);
    }
}

// A new window's values come from the table: they make the default record, whatever the
// password, and each list starts on one of its choices.
void TstRecord::defaultsComeFromTheTable()
{
    // The unqualified defaults() is this file's helper, which parses the stored record;
    // record::defaults() makes its values from the table and the given password.
    QVERIFY(record::defaults(QStringLiteral("4826")) == defaults());
    QCOMPARE(record::build(record::defaults(QStringLiteral("4826"))), defaultRecord());
    // The leading zero matters: a password handled as a number would come back as 917.
    const Values other = record::defaults(QStringLiteral("0917"));
    QCOMPARE(other[indexOf(Setting::Password)].text, QStringLiteral("0917"));
    // Only the four characters at 45 may follow the password; the rest must equal the default
    // record.
    QCOMPARE(record::build(other), QByteArray(defaultRecord()).replace(45, 4, "0917"));
    for (const record::Field &field : record::fields()) {
        // build() refuses a list whose index is -1, so a start value outside the items would give
        // a new window with no valid choice.
        if (field.kind == record::Kind::List)
            QVERIFY2(field.initial >= 0 && field.initial < field.items.size(), field.label);
    }
}

// Each row puts a patch at an offset and gives the number and text expected for one setting.
// Settings that are plain text keep the number 0, plain numbers keep an empty text, and Rab fills
// both.
void TstRecord::parses_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    // A flag counts as checked for any digit but 0, so 7 reads as 1, and build() later writes it
    // as 1.
    QTest::newRow("flag 7 checks") << 0 << QByteArray("7") << Setting::Beacon << 1 << "";
    QTest::newRow("flag 9 checks") << 54 << QByteArray("9") << Setting::LogicOutput << 1 << "";
    QTest::newRow("flag 0 unchecks") << 51 << QByteArray("0") << Setting::HideDtmf << 0 << "";
    // A two-way choice compares with the character 1 instead of converting: 2, 0 and even a letter
    // all read as 0 without an error, where a flag would refuse the letter.
    QTest::newRow("choice 2 at 19 is LOW")
        << 19 << QByteArray("2") << Setting::VoiceIdLevel << 0 << "";
    QTest::newRow("choice 0 at 19 is LOW")
        << 19 << QByteArray("0") << Setting::VoiceIdLevel << 0 << "";
    QTest::newRow("choice letter at 19 is LOW, no conversion")
        << 19 << QByteArray("x") << Setting::VoiceIdLevel << 0 << "";
    QTest::newRow("choice 1 at 32 is two-way link")
        << 32 << QByteArray("1") << Setting::OperatingMode << 1 << "";
    QTest::newRow("choice 7 at 32 is conventional")
        << 32 << QByteArray("7") << Setting::OperatingMode << 0 << "";
    QTest::newRow("callsign trimmed, case kept")
        << 2 << QByteArray("  py0xyz  ") << Setting::Callsign << 0 << "py0xyz";
    QTest::newRow("callsign inner blank kept")
        << 2 << QByteArray("PY0 XYZ   ") << Setting::Callsign << 0 << "PY0 XYZ";
    // Control characters at the ends are trimmed like blanks. The patch fills all ten characters
    // of the field, so nothing of the default callsign is left in it.
    QTest::newRow("callsign control characters trimmed")
        << 2 << QByteArray("\tPY0XYZ\r\n ") << Setting::Callsign << 0 << "PY0XYZ";
    // The literal is in two parts because a hex escape takes in every hex digit that follows:
    // written together, the A would become part of the escape. The byte c7 is Ç in Latin-1.
    QTest::newRow("callsign read as Latin-1") << 2
                                              << QByteArray("\xc7"
                                                            "A        ")
                                              << Setting::Callsign << 0 << "ÇA";
    // Rab's text is the number written in plain decimal, not the characters of the record, so the
    // leading zeros are dropped.
    QTest::newRow("Rab 0075 is 75") << 38 << QByteArray("0075") << Setting::Tolerance << 75 << "75";
    // The dollar sign marks hexadecimal: 1F4 is 256 + 240 + 4 = 500.
    QTest::newRow("Rab in hex") << 38 << QByteArray("$1F4") << Setting::Tolerance << 500 << "500";
    // parse() accepts the minus sign, but build() takes only digits for Rab, so this value can be
    // read and not written back.
    QTest::newRow("Rab negative") << 38 << QByteArray("-099") << Setting::Tolerance << -99 << "-99";
    // Blanks and tabs are skipped before the digits only; a blank after them is refused, as
    // parseRefuses_data() shows.
    QTest::newRow("blank before digit at 12")
        << 12 << QByteArray(" 7") << Setting::BeaconInterval << 7 << "";
    QTest::newRow("tab before digit at 12")
        << 12 << QByteArray("\t7") << Setting::BeaconInterval << 7 << "";
    QTest::newRow("hex $F at 12") << 12 << QByteArray("$F") << Setting::BeaconInterval << 15 << "";
    QTest::newRow("hex 0xF in TOT") << 35 << QByteArray("0xF") << Setting::Tot << 15 << "";
    // The x alone is a prefix as well, which leaves room for two hex digits in a field three wide:
    // FF is 255.
    QTest::newRow("hex xFF in TOT") << 35 << QByteArray("xFF") << Setting::Tot << 255 << "";
    QTest::newRow("octal &7 at 12") << 12 << QByteArray("&7") << Setting::BeaconInterval << 7 << "";
    QTest::newRow("binary %1 in RX beep") << 21 << QByteArray("%1") << Setting::RxBeep << 1 << "";
    // Binary digits follow a percent sign, so 11 is 3.
    QTest::newRow("binary %11 in cooler") << 42 << QByteArray("%11") << Setting::Cooler << 3 << "";
    // On a list, -1 means that nothing is chosen: parse() passes it on, and build() refuses it.
    QTest::newRow("negative RX beep") << 21 << QByteArray("-1") << Setting::RxBeep << -1 << "";
    QTest::newRow("negative TOT") << 35 << QByteArray("-12") << Setting::Tot << -12 << "";
    // parse() does not hold numbers to their limits; they arrive as they stand in the record.
    QTest::newRow("interval below its limits")
        << 12 << QByteArray("00") << Setting::BeaconInterval << 0 << "";
    QTest::newRow("TOT above its limits") << 35 << QByteArray("999") << Setting::Tot << 999 << "";
    // The list has three items, yet index 9 is kept. Code that uses a parsed index to look up an
    // item has to check its range first.
    QTest::newRow("list index beyond its items")
        << 20 << QByteArray("9") << Setting::VoiceIdOrder << 9 << "";
    QTest::newRow("beep index beyond its items")
        << 26 << QByteArray("99") << Setting::LinkBeep << 99 << "";
    QTest::newRow("password verbatim")
        << 45 << QByteArray("12a4") << Setting::Password << 0 << "12a4";
    QTest::newRow("password with blanks kept")
        << 45 << QByteArray(" 12 ") << Setting::Password << 0 << " 12 ";
    // The patch starts right behind the last field, so the record becomes longer than parse()
    // needs; the flag at 54 must still read 0.
    QTest::newRow("bytes after the record ignored")
        << record::kLength << QByteArray("xyz\r\n") << Setting::LogicOutput << 0 << "";
}

void TstRecord::parses()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, patch);
    QFETCH(Setting, setting);
    QFETCH(int, number);
    QFETCH(QString, text);

    const Values values = record::parse(patched(offset, patch));
    const int target = indexOf(setting);
    QCOMPARE(values[target].number, number);
    QCOMPARE(values[target].text, text);
    // Nothing else moves: a field read at the wrong place would show here.
    const Values expected = defaults();
    // Every other field has to equal its default, in number and in text.
    for (int i = 0; i < record::kFieldCount; ++i) {
        if (i != target)
            QVERIFY2(values[i] == expected[i], record::fields()[i].label);
    }
}

// The messages quote the field's characters unchanged, with its label and its offset counted from
// 0, so blanks and prefixes have to show in them.
void TstRecord::parseRefuses_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");

    QTest::newRow("letter in a number field")
        << patched(12, "G0")
        << "\"G0\" não é um número inteiro válido (Intervalo da identificação, posição 12 do "
           "registro).";
    QTest::newRow("trailing blank in a 2-wide field")
        << patched(12, "1 ")
        << "\"1 \" não é um número inteiro válido (Intervalo da identificação, posição 12 do "
           "registro).";
    // A prefix needs at least one digit behind it.
    QTest::newRow("prefix alone in a 2-wide field")
        << patched(24, "0x")
        << "\"0x\" não é um número inteiro válido (Intervalo do bip rotativo (RX), posição 24 do "
           "registro).";
    QTest::newRow("binary digit 2")
        << patched(21, "%2")
        << "\"%2\" não é um número inteiro válido (Bip de cortesia (RX), posição 21 do registro).";
    QTest::newRow("letter in a flag")
        << patched(0, "x")
        << "\"x\" não é um número inteiro válido (Ativar Identificação, posição 0 do registro).";
    QTest::newRow("blank flag")
        << patched(54, " ")
        << "\" \" não é um número inteiro válido (Saída Lógica Ativa, posição 54 do registro).";
    QTest::newRow("sign as a flag")
        << patched(16, "+")
        << "\"+\" não é um número inteiro válido (Módulo Voice-ID, posição 16 do registro).";
    // The length is given because a plain string literal ends at its first zero byte: the patch
    // would be empty, the record unchanged and nothing refused. The message writes the byte as an
    // escape, since it cannot be shown.
    QTest::newRow("control byte in a flag")
        << patched(50, QByteArray("\0", 1))
        << "\"\\x00\" não é um número inteiro válido (Rádio Link Desabilitado, posição 50 do "
           "registro).";
    QTest::newRow("letter in Rab")
        << patched(38, "05O0")
        << "\"05O0\" não é um número inteiro válido (Rab:, posição 38 do registro).";
    QTest::newRow("blank Rab")
        << patched(38, "    ")
        << "\"    \" não é um número inteiro válido (Rab:, posição 38 do registro).";
    QTest::newRow("bad field late in the record")
        << patched(42, "3O0")
        << "\"3O0\" não é um número inteiro válido (Cooler:, posição 42 do registro).";
    // The fields at 12 and at 35 are both bad; the one that comes first in the record is reported.
    QTest::newRow("first bad field is named") << patched(12, "G0").replace(35, 3, "zzz")
                                              << "\"G0\" não é um número inteiro válido "
                                                 "(Intervalo da identificação, posição 12 do "
                                                 "registro).";
    // One character short is already refused; a record that is too long is not.
    QTest::newRow("54 characters")
        << defaultRecord().left(54)
        << "O registro de configuração está incompleto: tem 54 dos 55 caracteres.";
    QTest::newRow("empty") << QByteArray()
                           << "O registro de configuração está incompleto: tem 0 dos 55 "
                              "caracteres.";
}

void TstRecord::parseRefuses()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { record::parse(record); }), message);
}

void TstRecord::builds_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("flag checked") << Setting::Beacon << 1 << "" << QByteArray("1");
    // Any number but 0 writes a 1, so a flag never takes more than its one character.
    QTest::newRow("flag any non-zero") << Setting::VoiceId << 7 << "" << QByteArray("1");
    QTest::newRow("flag unchecked") << Setting::LogicInputAlarm << 0 << "" << QByteArray("0");
    QTest::newRow("voice-ID LOW") << Setting::VoiceIdLevel << 0 << "" << QByteArray("0");
    QTest::newRow("two-way link") << Setting::OperatingMode << 1 << "" << QByteArray("1");
    QTest::newRow("callsign upper-cased and padded")
        << Setting::Callsign << 0 << "py0xyz" << QByteArray("PY0XYZ    ");
    QTest::newRow("callsign of ten")
        << Setting::Callsign << 0 << "pp5abc/qrp" << QByteArray("PP5ABC/QRP");
    // These symbols lie right beside the letters in ASCII. Upper-casing by clearing one bit would
    // turn the brace into a square bracket and the backtick into an at sign.
    QTest::newRow("callsign: only a to z change")
        << Setting::Callsign << 0 << "a~z{}`@" << QByteArray("A~Z{}`@   ");
    // build() keeps a leading blank, while parse() trims it, so this callsign does not survive a
    // round trip unchanged.
    QTest::newRow("callsign with blanks kept")
        << Setting::Callsign << 0 << " py 0" << QByteArray(" PY 0     ");
    QTest::newRow("callsign empty") << Setting::Callsign << 0 << "" << QByteArray(10, ' ');
    QTest::newRow("interval padded") << Setting::BeaconInterval << 5 << "" << QByteArray("05");
    QTest::newRow("TOT padded to three") << Setting::Tot << 7 << "" << QByteArray("007");
    QTest::newRow("cooler zero") << Setting::Cooler << 0 << "" << QByteArray("000");
    // The width of the field is the only upper bound here: three digits hold 999, and 1000 is
    // refused in buildRefuses_data().
    QTest::newRow("TOT above its limits written as is")
        << Setting::Tot << 999 << "" << QByteArray("999");
    QTest::newRow("list index beyond its items written as is")
        << Setting::RxCor << 7 << "" << QByteArray("7");
    QTest::newRow("beep 20") << Setting::RxBeep << 20 << "" << QByteArray("20");
    QTest::newRow("no beep") << Setting::LinkBeep << 0 << "" << QByteArray("00");
    QTest::newRow("Rab 500") << Setting::Tolerance << 0 << "500" << QByteArray("0500");
    QTest::newRow("Rab 75") << Setting::Tolerance << 0 << "75" << QByteArray("0075");
    // An empty Rab is allowed and is padded with zeros like a shorter number.
    QTest::newRow("Rab empty") << Setting::Tolerance << 0 << "" << QByteArray("0000");
    // The number and the text disagree on purpose: 007 must come out as 0007, not as 0123, so code
    // that changes Rab has to set its text.
    QTest::newRow("Rab text, not number, is written")
        << Setting::Tolerance << 123 << "007" << QByteArray("0007");
    QTest::newRow("Rab four digits") << Setting::Tolerance << 0 << "9999" << QByteArray("9999");
    QTest::newRow("password verbatim") << Setting::Password << 0 << "0000" << QByteArray("0000");
    QTest::newRow("password printable") << Setting::Password << 0 << "1 a#" << QByteArray("1 a#");
}

void TstRecord::builds()
{
    QFETCH(Setting, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    Values values = defaults();
    set(values, setting, number, text);
    const QByteArray built = record::build(values);
    QCOMPARE(built.size(), record::kLength);
    // What is built must stay plain printable ASCII whatever the row puts in.
    QVERIFY(printableAscii(built));
    const record::Field &field = record::fields()[indexOf(setting)];
    QCOMPARE(built.mid(field.offset, field.width), expected);
    // Puts the default characters back in the changed field; what is left must be the default
    // record, so a value that spilled into a neighbour shows.
    QByteArray rest = built;
    rest.replace(field.offset, field.width, defaultRecord().mid(field.offset, field.width));
    QCOMPARE(rest, defaultRecord());
}

void TstRecord::buildRefuses_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString password = record::passwordMessage();
    // Fixes the wording once, because the rows below take the message from the code and would
    // follow any change to it.
    QCOMPARE(password, QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!"));
    QTest::newRow("password of three") << Setting::Password << 0 << "123" << password;
    QTest::newRow("password of five") << Setting::Password << 0 << "12345" << password;
    QTest::newRow("password empty") << Setting::Password << 0 << "" << password;
    // This has four characters, so it is the accent and not the length that is refused.
    QTest::newRow("password with an accent") << Setting::Password << 0 << "12é4" << password;
    QTest::newRow("password with a tab") << Setting::Password << 0 << "12\t4" << password;
    QTest::newRow("RX beep without a choice") << Setting::RxBeep << -1 << ""
                                              << "Escolha uma opção em \"Bip de cortesia (RX)\".";
    QTest::newRow("CW tone without a choice") << Setting::CwTone << -1 << ""
                                              << "Escolha uma opção em \"Tom CW\".";
    QTest::newRow("link polarity without a choice")
        << Setting::LinkCor << -1 << ""
        << "Escolha uma opção em \"COR do rádio Link\".";
    // The range in the message comes from the width: one character holds 0 to 9, two hold up to
    // 99, three up to 999.
    QTest::newRow("list index too wide") << Setting::CwTone << 10 << ""
                                         << "\"Tom CW\" deve ficar entre 0 e 9 (valor: 10).";
    QTest::newRow("TOT too wide") << Setting::Tot << 1000 << ""
                                  << "\"TOT:\" deve ficar entre 0 e 999 (valor: 1000).";
    QTest::newRow("negative interval")
        << Setting::BeaconInterval << -5 << ""
        << "\"Intervalo da identificação\" deve ficar entre 0 e 99 (valor: -5).";
    QTest::newRow("callsign of eleven") << Setting::Callsign << 0 << "PY0XYZ/QRPP"
                                        << "\"Indicativo\" aceita no máximo 10 caracteres.";
    QTest::newRow("callsign with an accent")
        << Setting::Callsign << 0 << "pyç"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    QTest::newRow("callsign with a tab")
        << Setting::Callsign << 0 << "PY\t0"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    // DEL is 0x7f, the first code past the printable range, so this row tests its upper edge.
    QTest::newRow("callsign with DEL")
        << Setting::Callsign << 0 << "PY\x7f"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    QTest::newRow("Rab negative") << Setting::Tolerance << -99 << "-99"
                                  << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab of five digits") << Setting::Tolerance << 12345 << "12345"
                                        << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab with a letter") << Setting::Tolerance << 0 << "5a"
                                       << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab with a blank") << Setting::Tolerance << 0 << " 50"
                                      << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    // These are digits to Unicode, so a check with QChar::isDigit() would let them through; only 0
    // to 9 are accepted.
    QTest::newRow("Rab with a non-ASCII digit") << Setting::Tolerance << 0 << "٥٠"
                                                << "\"Rab:\" deve ter de 0 a 4 algarismos.";
}

void TstRecord::buildRefuses()
{
    QFETCH(Setting, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, message);

    Values values = defaults();
    set(values, setting, number, text);
    QCOMPARE(errorOf([&] { record::build(values); }), message);
}

// Makes two settings bad at once. The RX beep lies before the password in the record, yet the
// password's message must win, so build() cannot simply check the fields in record order.
void TstRecord::passwordIsCheckedFirst()
{
    Values values = defaults();
    set(values, Setting::RxBeep, -1);
    set(values, Setting::Password, 0, "12");
    QCOMPARE(errorOf([&] { record::build(values); }), record::passwordMessage());
}

void TstRecord::boardTakesDigitsOnly_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");

    QTest::newRow("four digits") << "0007" << true;
    // build() accepts this password and buildForBoard() does not, which is why the two calls are
    // tested side by side.
    QTest::newRow("a letter") << "12a4" << false;
    QTest::newRow("a trailing blank") << "123 " << false;
    QTest::newRow("a leading blank") << " 123" << false;
    QTest::newRow("a minus sign") << "-123" << false;
    // Star and hash are DTMF tones too, but the rule is digits only.
    QTest::newRow("DTMF's star and hash") << "12*#" << false;
}

// A file keeps any four printable characters, but the board is sent digits only: it would
// keep a password that no DTMF keypad can send.
void TstRecord::boardTakesDigitsOnly()
{
    QFETCH(QString, password);
    QFETCH(bool, sent);

    Values values = defaults();
    set(values, Setting::Password, 0, password);
    // Building for a file must succeed in every row, also for the passwords that the board is
    // refused.
    const QByteArray saved = record::build(values);
    QCOMPARE(saved.mid(45, 4), password.toLatin1());
    if (sent)
        QCOMPARE(record::buildForBoard(values), saved);
    else
        QCOMPARE(errorOf([&] { record::buildForBoard(values); }), record::passwordMessage());
}

// Shows what a round trip normalises: flags and choices become 0 or 1, numbers become padded
// decimal, and the callsign is trimmed, put in upper case and padded. Bytes behind the record are
// lost.
void TstRecord::rebuilds_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("rebuilt");

    QTest::newRow("defaults") << defaultRecord() << defaultRecord();
    QTest::newRow("flag 7 comes back as 1") << patched(0, "7") << patched(0, "1");
    QTest::newRow("choice 2 at 19 comes back as 0") << patched(19, "2") << patched(19, "0");
    QTest::newRow("Rab 0075 stays") << patched(38, "0075") << patched(38, "0075");
    // parse() turns 1F4 into the text 500, and build() pads that to four digits.
    QTest::newRow("Rab in hex written in decimal") << patched(38, "$1F4") << patched(38, "0500");
    QTest::newRow("hex written in decimal") << patched(12, "$F") << patched(12, "15");
    QTest::newRow("blank before digit") << patched(12, " 7") << patched(12, "07");
    QTest::newRow("callsign comes back upper case")
        << patched(2, "py0xyz    ") << patched(2, "PY0XYZ    ");
    QTest::newRow("callsign leading blanks dropped")
        << patched(2, "  PY0XYZ  ") << patched(2, "PY0XYZ    ");
    QTest::newRow("bytes after the record dropped")
        << patched(record::kLength, "\r\nOK") << defaultRecord();
    // Lists the fields in record order, 55 characters in all, with no field at its default value
    // where that can be told from the written-out record. The first piece is a QByteArray so that
    // the plus signs join text instead of adding to pointers.
    const QByteArray everything = QByteArray("11") + "PY2ABC/QRP" + "99" + "9" + "8" + "1" + "59" +
                                  "1" + "2" + "20" + "1" + "99" + "19" + "1" + "01" + "1" + "1" +
                                  "1" + "1" + "253" + "9999" + "253" + "1234" + "111111";
    QTest::newRow("everything set") << everything << everything;
}

void TstRecord::rebuilds()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, rebuilt);
    QCOMPARE(record::build(record::parse(record)), rebuilt.left(record::kLength));
}

void TstRecord::listItems_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("last");

    QTest::newRow("CW tone") << Setting::CwTone << 10 << "400Hz"
                             << "500Hz"
                             << "1300Hz";
    // The captions count from 1 and the indexes from 0, so index 8 is the caption that starts with
    // 9.
    QTest::newRow("CW speed") << Setting::CwSpeed << 9 << "1 - Rápido"
                              << "2"
                              << "9 - Lento";
    QTest::newRow("voice-ID order") << Setting::VoiceIdOrder << 3 << "Antes do CW"
                                    << "Depois do CW"
                                    << "Alternar Entre CW";
    // Item 0 means no beep, so from there on the index equals the beep's number, and 20 beeps make
    // 21 items.
    QTest::newRow("RX beep") << Setting::RxBeep << 21 << "Sem Bip"
                             << "Bip 1"
                             << "Bip 20";
    QTest::newRow("link beep") << Setting::LinkBeep << 21 << "Sem Bip"
                               << "Bip 1"
                               << "Bip 20";
    // With only two items, the second is also the last.
    QTest::newRow("RX COR") << Setting::RxCor << 2 << "LOW (0) quando ativo"
                            << "HIGH (1) quando ativo"
                            << "HIGH (1) quando ativo";
    QTest::newRow("link COR") << Setting::LinkCor << 2 << "LOW (0) quando ativo"
                              << "HIGH (1) quando ativo"
                              << "HIGH (1) quando ativo";
}

void TstRecord::listItems()
{
    QFETCH(Setting, setting);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, last);

    const QStringList &items = record::listItems(setting);
    QCOMPARE(items.size(), count);
    QCOMPARE(items.first(), first);
    QCOMPARE(items.at(1), second);
    QCOMPARE(items.last(), last);
    // The width check below uses the highest index, count - 1: 21 beeps end at 20, which fits two
    // characters.
    QCOMPARE(record::field(setting).kind, record::Kind::List);
    // Every index of the list fits its field.
    QVERIFY(QByteArray::number(count - 1).size() <= record::field(setting).width);
}

void TstRecord::onlyListsHaveItems()
{
    for (const record::Field &field : record::fields()) {
        const bool list = field.kind == record::Kind::List;
        // The two sides differ exactly when a list has items or another kind has none, so one
        // comparison covers both cases.
        QVERIFY2(record::listItems(field.setting).isEmpty() != list, field.label);
        const bool choice = field.kind == record::Kind::Choice;
        // A two-way choice keeps its two captions apart from the list items; all other kinds have
        // none.
        QCOMPARE(record::choiceCaptions(field.setting).size(), choice ? 2 : 0);
    }
}

void TstRecord::displayValue_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("beep by its name") << Setting::RxBeep << 2 << ""
                                      << "Bip 2";
    QTest::newRow("no beep") << Setting::LinkBeep << 0 << ""
                             << "Sem Bip";
    QTest::newRow("tone") << Setting::CwTone << 5 << ""
                          << "900Hz";
    QTest::newRow("speed") << Setting::CwSpeed << 8 << ""
                           << "9 - Lento";
    QTest::newRow("polarity") << Setting::RxCor << 1 << ""
                              << "HIGH (1) quando ativo";
    // Index 21 is one past the last beep. The bare number is shown instead of reading beyond the
    // items, and the same goes for -1 below.
    QTest::newRow("list index beyond the list") << Setting::RxBeep << 21 << ""
                                                << "21";
    QTest::newRow("list without a choice") << Setting::CwTone << -1 << ""
                                           << "-1";
    QTest::newRow("flag on") << Setting::Beacon << 1 << ""
                             << "sim";
    QTest::newRow("flag off") << Setting::HideDtmf << 0 << ""
                              << "não";
    QTest::newRow("level HIGH") << Setting::VoiceIdLevel << 1 << ""
                                << "HIGH";
    QTest::newRow("level LOW") << Setting::VoiceIdLevel << 0 << ""
                               << "LOW";
    QTest::newRow("two-way link") << Setting::OperatingMode << 1 << ""
                                  << "Operação Como Link de 2 Sentidos";
    QTest::newRow("conventional") << Setting::OperatingMode << 0 << ""
                                  << "Operação Repetidora Convencional";
    QTest::newRow("number") << Setting::Tot << 180 << ""
                            << "180";
    QTest::newRow("number outside its limits") << Setting::BeaconInterval << 150 << ""
                                               << "150";
    QTest::newRow("Rab as its text") << Setting::Tolerance << 75 << "75"
                                     << "75";
    QTest::newRow("callsign") << Setting::Callsign << 0 << "PY0XYZ"
                              << "PY0XYZ";
    // The password is shown from its text; the number beside it is 0 and would lose the zeros.
    QTest::newRow("password keeps its zeros") << Setting::Password << 0 << "0007"
                                              << "0007";
}

void TstRecord::displayValue()
{
    QFETCH(Setting, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(record::displayValue(record::field(setting), Value{number, text}), shown);
}

// Runs without an application object, so a test added here must not rely on an event loop. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TstRecord)
#include "tst_record.moc"
