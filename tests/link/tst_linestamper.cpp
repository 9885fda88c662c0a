// The line stamper's rules, for the console's running log and `colvetra console --timestamps`:
// each line gets the time its first byte was read, the time is asked for once per arrival and
// only when a line starts in it, and the bytes pass otherwise unchanged.

#include "linestamp.h"
#include "linestamper.h"

#include <QDateTime>
#include <QTest>

using colvetra::LineStamper;

// QTest runs stamps_data() first and then stamps() once per row. stampsAtAGivenTime() stays apart
// because stamp() takes a ready time instead of a clock.
class TestLineStamper : public QObject {
    Q_OBJECT
private slots:
    void stamps_data();
    void stamps();
    void stampsAtAGivenTime();
};

using Pieces = QList<QByteArray>;

namespace {

// The arrivals, read one second apart from 10:00:00.250.
qint64 readAt(int arrival)
{
    // A QDateTime built without a zone is local time, so the expected clock digits do not depend
    // on the machine's zone. readAt(2) reads as 10:00:02.250.
    return QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0, 250)).toMSecsSinceEpoch() + 1000 * arrival;
}

} // namespace

void TestLineStamper::stamps_data()
{
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<Pieces>("pieces"); // "@line": appendLine("line")
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("asked"); // how often the time was asked for

    QTest::newRow("a line per arrival") << true << Pieces{"boot\r\n", "ok\r\n"}
                                        << QByteArray("10:00:00.250 boot\r\n"
                                                      "10:00:01.250 ok\r\n")
                                        << 2;
    QTest::newRow("a line over two arrivals has the first one's time")
        << true << Pieces{"bo", "ot\n"} << QByteArray("10:00:00.250 boot\n") << 1;
    QTest::newRow("the next line is stamped when its first byte comes")
        << true << Pieces{"a\n", "b\n"} << QByteArray("10:00:00.250 a\n10:00:01.250 b\n") << 2;
    QTest::newRow("two lines in one arrival")
        << true << Pieces{"a\nb"} << QByteArray("10:00:00.250 a\n10:00:00.250 b") << 1;
    // "k\r\n" ends a line and starts none, so arrival 1 does not ask and the times jump from
    // 00.250 to 02.250.
    QTest::newRow("lines that start in one arrival share its time")
        << true << Pieces{"boot\r\nRX o", "k\r\n", "TX ok\r\n"}
        << QByteArray("10:00:00.250 boot\r\n10:00:00.250 RX ok\r\n10:00:02.250 TX ok\r\n") << 2;
    // The LF that opens arrival 1 belongs to the CR before it, so the stamp goes in front of "b"
    // and not in front of the LF. That takes memory of the last byte across calls.
    QTest::newRow("CR LF cut in two is one break")
        << true << Pieces{"a\r", "\nb"} << QByteArray("10:00:00.250 a\r\n10:00:01.250 b") << 2;
    // The second arrival both finishes one CR LF and ends in a CR of its own. "tres" does not
    // begin with an LF, so that CR stands as a whole break and a new line begins.
    QTest::newRow("CR LF cut in two, then a lone CR")
        << true << Pieces{"um\r", "\ndois\r", "tres\n"}
        << QByteArray("10:00:00.250 um\r\n10:00:01.250 dois\r10:00:02.250 tres\n") << 3;
    QTest::newRow("a lone CR breaks a line")
        << true << Pieces{"a\rb"} << QByteArray("10:00:00.250 a\r10:00:00.250 b") << 1;
    // Two CRs in a row are two breaks, which leaves a stamped empty line between "d" and "e": six
    // lines, one ask.
    QTest::newRow("lone CRs, lone LFs and CR LF mixed in one arrival")
        << true << Pieces{"a\rb\r\nc\nd\r\re\n"}
        << QByteArray("10:00:00.250 a\r10:00:00.250 b\r\n10:00:00.250 c\n10:00:00.250 d\r"
                      "10:00:00.250 \r10:00:00.250 e\n")
        << 1;
    QTest::newRow("empty lines are stamped too")
        << true << Pieces{"\n\n"} << QByteArray("10:00:00.250 \n10:00:00.250 \n") << 1;
    // Breaks at every distance from the start of a search, across its 16-byte steps.
    QTest::newRow("long lines, breaks far in, and a long unbroken tail")
        << true
        << Pieces{"0123456789abcdefghij\r\n0123456789abcdefghijklmnopqrstuvwxyz0123\r"
                  "0123456789abcde\n0123456789abcdef\n",
                  "a tail that runs on past sixteen bytes"}
        << QByteArray("10:00:00.250 0123456789abcdefghij\r\n"
                      "10:00:00.250 0123456789abcdefghijklmnopqrstuvwxyz0123\r"
                      "10:00:00.250 0123456789abcde\n10:00:00.250 0123456789abcdef\n"
                      "10:00:01.250 a tail that runs on past sixteen bytes")
        << 2;
    // Stamps many times the size of the arrival: the output grows past the room it was given.
    QTest::newRow("hundreds of empty lines in one arrival")
        << true << Pieces{QByteArray(300, '\n')} << QByteArray("10:00:00.250 \n").repeated(300)
        << 1;
    // The empty arrival has no byte to stamp, so it does not ask, and "dois" gets the time of
    // arrival 2.
    QTest::newRow("a line waits for its first byte")
        << true << Pieces{"um\n", "", "dois"} << QByteArray("10:00:00.250 um\n10:00:02.250 dois")
        << 2;
    QTest::newRow("bytes that are not UTF-8 pass as they are")
        << true << Pieces{QByteArray("\xff\xfe\n", 3)} << QByteArray("10:00:00.250 \xff\xfe\n")
        << 1;
    QTest::newRow("unstamped, bytes as received")
        << false << Pieces{"boot\r\nRX o", "k\r\n", "ol\xc3\xa1\n"}
        << QByteArray("boot\r\nRX ok\r\nol\xc3\xa1\n") << 0;
    // An LF is added after "meia" because that line is still open, and another ends the program's
    // own line, so "nova" starts fresh.
    QTest::newRow("the program's lines on lines of their own")
        << false << Pieces{"meia", "@--- reconectado ---", "nova\r\n"}
        << QByteArray("meia\n--- reconectado ---\nnova\r\n") << 0;
    QTest::newRow("the program's line after a break adds none")
        << false << Pieces{"um\r\n", "@--- reconectado ---"}
        << QByteArray("um\r\n--- reconectado ---\n") << 0;
    QTest::newRow("the program's lines stamped")
        << true << Pieces{"um\r\n", "@--- porta ttyUSB0 desconectada; aguardando... ---"}
        << QByteArray("10:00:00.250 um\r\n"
                      "10:00:01.250 --- porta ttyUSB0 desconectada; aguardando... ---\n")
        << 2;
    QTest::newRow("the program's line ends the line being received")
        << true << Pieces{"meia", "@--- reconectado ---", "nova"}
        << QByteArray("10:00:00.250 meia\n10:00:01.250 --- reconectado ---\n10:00:02.250 nova")
        << 3;
    // The program's line ends in its own LF, so the CR of "um" is no longer the last byte written.
    // Were it still remembered, the later LF would pass for the second half of a CR LF and go out
    // unstamped.
    QTest::newRow("an LF after the program's line is a line of its own")
        << true << Pieces{"um\r", "@--- reconectado ---", "\n"}
        << QByteArray("10:00:00.250 um\r10:00:01.250 --- reconectado ---\n10:00:02.250 \n") << 3;
}

void TestLineStamper::stamps()
{
    QFETCH(bool, stamped);
    QFETCH(Pieces, pieces);
    QFETCH(QByteArray, out);
    QFETCH(int, asked);

    LineStamper stamper;
    QByteArray got;
    int arrival = 0;
    int asks = 0;
    // arrival is captured by reference, so the clock gives the time of the piece being fed; this
    // is why it is declared outside the loop.
    const LineStamper::Clock clock = [&] {
        ++asks;
        return readAt(arrival);
    };
    for (; arrival < pieces.size(); ++arrival) {
        const QByteArray &piece = pieces.at(arrival);
        const LineStamper::Clock now = stamped ? clock : LineStamper::Clock();
        // The "@" is only the table's mark and is cut off before the call, so no row can feed
        // received bytes that begin with it.
        if (piece.startsWith('@'))
            stamper.appendLine(got, piece.mid(1), now);
        else
            stamper.append(got, piece, now);
    }
    QCOMPARE(got, out);
    // The clock gives the same answer throughout an arrival, so a surplus ask would not show in
    // the output; only the count reveals it.
    QCOMPARE(asks, asked);
}

void TestLineStamper::stampsAtAGivenTime()
{
    // As `colvetra console --timestamps` stamps: each arrival with the time it was read.
    LineStamper stamper;
    QByteArray got;
    const Pieces pieces{"boot\r", "\nRX o", "k\r\nTX"};
    // The LF of arrival 1 closes the CR of arrival 0, so 01.250 lands before "RX"; "k" continues
    // that line, and 02.250 waits for "TX".
    for (int i = 0; i < pieces.size(); ++i)
        got += stamper.stamp(pieces.at(i), readAt(i));
    QCOMPARE(got, QByteArray("10:00:00.250 boot\r\n10:00:01.250 RX ok\r\n10:00:02.250 TX"));
    QCOMPARE(colvetra::linestamp::format(readAt(0)), QStringLiteral("10:00:00.250 "));
}

QTEST_GUILESS_MAIN(TestLineStamper)
#include "tst_linestamper.moc"
