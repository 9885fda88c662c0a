// File names kept as the bytes the system has: what decode() keeps, encode() gives back
// exactly, and shown() makes readable.

#include "nativename.h"

#include <QTest>

using namespace colvetra;

class TstNativeName : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data();
    void roundTrips();
    void typedNamesAreUnchanged();
};

void TstNativeName::roundTrips_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("old.bk") << "old.bk";
    QTest::newRow("UTF-8 accents")
        << QByteArray("configura\xc3\xa7\xc3\xa3o.bk") << QStringLiteral("configuração.bk");
    QTest::newRow("a Latin-1 byte") << QByteArray("old-\xff.bk") << "old-\\xff.bk";
    QTest::newRow("Latin-1 \"ção\"") << QByteArray("cfg-\xe7\xe3o.bk") << "cfg-\\xe7\\xe3o.bk";
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80z") << "a\\x80z";
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << "a\\xc0\\xafz";
    QTest::newRow("an encoded surrogate") << QByteArray("a\xed\xb2\x80z") << "a\\xed\\xb2\\x80z";
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xf4\\x90\\x80\\x80";
    QTest::newRow("cut short at the end") << QByteArray("euro\xe2\x82") << "euro\\xe2\\x82";
    // U+10080 is D800 DC80 in UTF-16: its second half is no escaped byte.
    QTest::newRow("beyond U+FFFF")
        << QByteArray("\xf0\x90\x82\x80.bk") << QString::fromUtf8("\xf0\x90\x82\x80.bk");
    QTest::newRow("beyond U+FFFF, then a Latin-1 byte")
        << QByteArray("\xf0\x90\x82\x80\xff") << QString::fromUtf8("\xf0\x90\x82\x80") + "\\xff";
}

void TstNativeName::roundTrips()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    const QString name = nativename::decode(bytes);
    QCOMPARE(nativename::encode(name), bytes);
    QCOMPARE(nativename::shown(name), shown);
}

// A name typed as text is text: encode() is UTF-8, shown() the name itself.
void TstNativeName::typedNamesAreUnchanged()
{
    const QString typed = QStringLiteral("repetidora São João ✓ \U0001F4E1.bk");
    QCOMPARE(nativename::encode(typed), typed.toUtf8());
    QCOMPARE(nativename::shown(typed), typed);
    QCOMPARE(nativename::decode(typed.toUtf8()), typed);
}

QTEST_GUILESS_MAIN(TstNativeName)
#include "tst_nativename.moc"
