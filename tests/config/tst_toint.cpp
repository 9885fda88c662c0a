// The integer rules the board's records are read with.

#include "record.h"

#include <QTest>

using namespace colvetra;

// Each test slot runs once per row of the function with the same name plus _data. QFETCH takes a
// column by name and type, so both must match the addColumn call.
class TstToInt : public QObject {
    Q_OBJECT
private slots:
    void converts_data();
    void converts();
    void fails_data();
    void fails();
    void messageNamesCharacters_data();
    void messageNamesCharacters();
};

void TstToInt::converts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("one digit") << QByteArray("7") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    // Leading zeros do not change the base: 0075 is 75, not the 61 that C would read as octal.
    QTest::newRow("leading zeros") << QByteArray("0075") << 75;
    QTest::newRow("blank before") << QByteArray(" 5") << 5;
    QTest::newRow("tabs and blanks before") << QByteArray("\t \t12") << 12;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("minus sign") << QByteArray("-12") << -12;
    QTest::newRow("blanks then sign") << QByteArray("  -3") << -3;
    QTest::newRow("dollar hex") << QByteArray("$F") << 15;
    QTest::newRow("dollar hex lower case") << QByteArray("$ff") << 255;
    QTest::newRow("0x hex") << QByteArray("0x1F") << 31;
    QTest::newRow("0X hex") << QByteArray("0XA") << 10;
    QTest::newRow("x hex") << QByteArray("xA") << 10;
    QTest::newRow("X hex") << QByteArray("X1") << 1;
    QTest::newRow("hex with leading zeros") << QByteArray("$00F") << 15;
    // The sign stands before the prefix: the minus applies to hex 10, which is 16. The reverse
    // order, $-1, is among the failures.
    QTest::newRow("negative hex") << QByteArray("-$10") << -16;
    QTest::newRow("octal") << QByteArray("&17") << 15;
    QTest::newRow("binary") << QByteArray("%101") << 5;
    QTest::newRow("signed binary") << QByteArray("+%11") << 3;
    QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int: its negation would have a
    // wider type than the column's int.
    QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483647 - 1);
    QTest::newRow("largest int in hex") << QByteArray("$7FFFFFFF") << 2147483647;
    QTest::newRow("many leading zeros") << QByteArray("000000000000001") << 1;
}

void TstToInt::converts()
{
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(record::toInt(text), expected);
}

void TstToInt::fails_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("blank") << QByteArray(" ");
    QTest::newRow("tab") << QByteArray("\t");
    QTest::newRow("minus alone") << QByteArray("-");
    QTest::newRow("plus alone") << QByteArray("+");
    QTest::newRow("dollar alone") << QByteArray("$");
    QTest::newRow("0x alone") << QByteArray("0x");
    QTest::newRow("x alone") << QByteArray("x");
    QTest::newRow("ampersand alone") << QByteArray("&");
    QTest::newRow("percent alone") << QByteArray("%");
    // Blanks and tabs are skipped in front only; behind the digits they make the text invalid.
    QTest::newRow("trailing blank") << QByteArray("1 ");
    QTest::newRow("trailing tab") << QByteArray("1\t");
    QTest::newRow("letter first") << QByteArray("G0");
    QTest::newRow("letter last") << QByteArray("1G");
    QTest::newRow("two signs") << QByteArray("+-1");
    QTest::newRow("double minus") << QByteArray("--1");
    QTest::newRow("blank after sign") << QByteArray("- 1");
    QTest::newRow("prefix before sign") << QByteArray("$-1");
    QTest::newRow("two prefixes") << QByteArray("$0x1");
    QTest::newRow("8 in octal") << QByteArray("&8");
    QTest::newRow("2 in binary") << QByteArray("%2");
    QTest::newRow("G in hex") << QByteArray("$G");
    QTest::newRow("decimal point") << QByteArray("1.5");
    QTest::newRow("comma") << QByteArray("1,0");
    // Binary has the percent sign alone as prefix here, so the b is a stray letter after a decimal
    // 0.
    QTest::newRow("0b binary") << QByteArray("0b1");
    QTest::newRow("other blank before") << QByteArray("\r1");
    // The explicit length keeps the NUL byte. Without it the array would end before the NUL and
    // repeat the empty row.
    QTest::newRow("nul") << QByteArray("\0", 1);
    // Byte 0xb2 is a superscript two in Latin-1, which must not pass for the digit 2.
    QTest::newRow("latin-1 digit lookalike") << QByteArray("\xb2");
    QTest::newRow("one past largest int") << QByteArray("2147483648");
    QTest::newRow("one below smallest int") << QByteArray("-2147483649");
    // This is 2147483648, one past the limit; hex must not wrap round to a negative int.
    QTest::newRow("hex past largest int") << QByteArray("$80000000");
    // Too large even for 64 bits, so a check made only after adding up in a wider type would not
    // be enough.
    QTest::newRow("far too large") << QByteArray("99999999999999999999999");
}

void TstToInt::fails()
{
    QFETCH(QByteArray, text);
    // Passes only if an Error is thrown; a normal return or an unrelated exception type fails the
    // row.
    QVERIFY_THROWS_EXCEPTION(Error, record::toInt(text));
}

void TstToInt::messageNamesCharacters_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    // QTest turns a plain literal streamed into a row into a QString, read as UTF-8, so it fits
    // the message column.
    QTest::newRow("letters") << QByteArray("G0") << "\"G0\" não é um número inteiro válido";
    QTest::newRow("trailing blank") << QByteArray("1 ") << "\"1 \" não é um número inteiro válido";
    QTest::newRow("empty") << QByteArray("") << "\"\" não é um número inteiro válido";
    // Control bytes appear as \x and two hex digits, so tab and NUL stay visible in the message.
    // The length 2 keeps the NUL.
    QTest::newRow("control bytes by code")
        << QByteArray("\t\0", 2) << "\"\\x09\\x00\" não é um número inteiro válido";
    // The byte is shown as its Latin-1 character; alone it would not be valid UTF-8.
    QTest::newRow("latin-1") << QByteArray("\xe9") << "\"é\" não é um número inteiro válido";
}

void TstToInt::messageNamesCharacters()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    try {
        record::toInt(text);
        // Reached only when toInt returns, so text wrongly accepted cannot pass unnoticed.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.text(), message);
    }
}

QTEST_APPLESS_MAIN(TstToInt)
#include "tst_toint.moc"
