// `colvetra console --timestamps`: each line gets the time its first byte was read, and the
// bytes pass otherwise unchanged.

#include "linestamp.h"
#include "linestamper.h"

#include <QDateTime>
#include <QTest>

using colvetra::cli::LineStamper;

// Runs a LineStamper over bytes cut into arrivals and compares the joined output with the expected
// bytes. Each data row is one run: its pieces go in order through a single stamper, so what it
// carries from one call to the next, such as a line still open or a CR at the very end, is part of
// the check. The times are handed in as numbers, so no row depends on the clock.
class TestLineStamper : public QObject {
    Q_OBJECT
private slots:
    void stamps_data();
    void stamps();
};

using Pieces = QList<QByteArray>;

void TestLineStamper::stamps_data()
{
    QTest::addColumn<Pieces>("pieces"); // read one second apart, from 10:00:00.250
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("a line per arrival") << Pieces{"boot\r\n", "ok\r\n"}
                                        << QByteArray("10:00:00.250 boot\r\n"
                                                      "10:00:01.250 ok\r\n");
    QTest::newRow("a line over two arrivals has the first one's time")
        << Pieces{"bo", "ot\n"} << QByteArray("10:00:00.250 boot\n");
    QTest::newRow("the next line is stamped when its first byte comes")
        << Pieces{"a\n", "b\n"} << QByteArray("10:00:00.250 a\n10:00:01.250 b\n");
    QTest::newRow("two lines in one arrival")
        << Pieces{"a\nb"} << QByteArray("10:00:00.250 a\n10:00:00.250 b");
    // The LF comes a second after its CR yet belongs to the same break, so it passes without a
    // stamp; the b behind it opens the next line and gets 10:00:01.250.
    QTest::newRow("CR LF cut in two is one break")
        << Pieces{"a\r", "\nb"} << QByteArray("10:00:00.250 a\r\n10:00:01.250 b");
    QTest::newRow("a lone CR breaks a line")
        << Pieces{"a\rb"} << QByteArray("10:00:00.250 a\r10:00:00.250 b");
    QTest::newRow("empty lines are stamped too")
        << Pieces{"\n\n"} << QByteArray("10:00:00.250 \n10:00:00.250 \n");
    QTest::newRow("bytes that are not UTF-8 pass as they are")
        << Pieces{QByteArray("\xff\xfe\n", 3)} << QByteArray("10:00:00.250 \xff\xfe\n");
}

void TestLineStamper::stamps()
{
    QFETCH(Pieces, pieces);
    QFETCH(QByteArray, out);
    // QDateTime takes this as local time, so the rows' 10:00 asks for stamps in local time too,
    // whatever the machine's zone.
    const qint64 start = QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0, 250)).toMSecsSinceEpoch();
    LineStamper stamper;
    QByteArray got;
    for (int i = 0; i < pieces.size(); ++i)
        got += stamper.stamp(pieces.at(i), start + 1000 * i);
    QCOMPARE(got, out);
    QCOMPARE(colvetra::linestamp::format(start), QStringLiteral("10:00:00.250 "));
}

QTEST_GUILESS_MAIN(TestLineStamper)
#include "tst_linestamper.moc"
