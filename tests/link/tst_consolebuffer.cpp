/*
 * Feeds console output to a ConsoleBuffer in arrivals cut at awkward places and compares its text,
 * length, rows and lines with values written out by hand or built by a simpler model. The text
 * joins lines with CR LF whatever break came in, while the appended signal carries a bare LF. Rows
 * are lines cut at the wrap width, and a width of 0 leaves them whole. Limits on lines or
 * characters drop the oldest lines, and the numbers of those left do not change until the next
 * clear. Each test makes its own buffer, so their order does not matter.
 */
#include "consolebuffer.h"
#include "record.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <deque>

using colvetra::ConsoleBuffer;

class TestConsoleBuffer : public QObject {
    Q_OBJECT
private slots:
    void arrivals_data();
    void arrivals();
    void endlessLineIsBroken();
    void signalsFollowArrivals();
    void addLine_data();
    void addLine();
    void setTextReplaces();
    void clearForgetsPendingBreak();
    void boundKeepsNewestLines();
    void characterBoundKeepsNewestLines_data();
    void characterBoundKeepsNewestLines();
    void rowsWrapAtTheFixedColumnCount();
    void rowsStayNumberedAcrossDrops();
    void rowsFollowANewWrap();
    void contains_data();
    void contains();
    void randomPiecesMatchWholeText();
    void stampsAreTheFirstByteOfEachLine_data();
    void stampsAreTheFirstByteOfEachLine();
    void linesStayNumberedAcrossDrops();
    void longFloodKeepsHeldLinesIntact();
};

using Pieces = QList<QByteArray>;

// Each piece is one call to append(), so the table can cut a break or a character between two
// calls. The rows column lists every row expected, the empty last one included.
void TestConsoleBuffer::arrivals_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<int>("wrap");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");

    // A buffer that received nothing still has one row, an empty one.
    QTest::newRow("nothing") << Pieces{} << 0 << "" << QStringList{""};
    QTest::newRow("LF") << Pieces{"a\nb"} << 0 << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("CR") << Pieces{"a\rb"} << 0 << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("CR LF") << Pieces{"a\r\nb"} << 0 << "a\r\nb" << QStringList{"a", "b"};
    // The CR ends the line at once and the LF only completes it. Without a memory of the CR
    // between calls there would be an empty row between "a" and "b".
    QTest::newRow("CR LF split across arrivals")
        << Pieces{"a\r", "\nb"} << 0 << "a\r\nb" << QStringList{"a", "b"};
    // Only a CR directly followed by an LF is one break; in this order each counts by itself.
    QTest::newRow("LF CR is two breaks")
        << Pieces{"a\n\rb"} << 0 << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    QTest::newRow("CR CR LF is two breaks")
        << Pieces{"a\r\r\nb"} << 0 << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // The second CR is a break of its own and becomes the one that waits for an LF, so the last
    // arrival adds only "b".
    QTest::newRow("CR, CR, LF in three arrivals")
        << Pieces{"a\r", "\r", "\nb"} << 0 << "a\r\n\r\nb" << QStringList{"a", "", "b"};
    // The "b" ends the wait for an LF, so the LF that follows is a second break.
    QTest::newRow("CR then text then LF") << Pieces{"a\r", "b", "\n"} << 0 << "a\r\nb\r\n"
                                          << QStringList{"a", "b", ""};
    QTest::newRow("break at the end leaves an empty last row")
        << Pieces{"abc\r\n"} << 0 << "abc\r\n"
        << QStringList{"abc", ""};
    QTest::newRow("pieces joined")
        << Pieces{"bo", "ot ", "ok"} << 0 << "boot ok" << QStringList{"boot ok"};
    // The byte can't occur in UTF-8 and becomes one question mark. The literal is split because
    // "b" would otherwise be read as another digit of the hex escape.
    QTest::newRow("invalid byte") << Pieces{"a\xff"
                                            "b"}
                                  << 0 << "a?b" << QStringList{"a?b"};
    // The first byte is held back until the second arrives; decoding each arrival alone would give
    // two question marks.
    QTest::newRow("two-byte character split")
        << Pieces{"p\xc3", "\xa3o"} << 0 << QString::fromUtf8("pão")
        << QStringList{QString::fromUtf8("pão")};
    QTest::newRow("three-byte character in three arrivals")
        << Pieces{"\xe2", "\x82", "\xac!"} << 0 << QString::fromUtf8("€!")
        << QStringList{QString::fromUtf8("€!")};
    // "b" can't continue the character, so the waiting byte turns into a question mark and "b"
    // itself is kept.
    QTest::newRow("truncated character then ASCII")
        << Pieces{"a\xc3", "b"} << 0 << "a?b" << QStringList{"a?b"};
    // Wrapping shapes the rows only: ten characters at width 4 make rows of 4, 4 and 2, while the
    // text keeps the line whole.
    QTest::newRow("wrapped at 4 columns") << Pieces{"abcdefghij\nxy"} << 4 << "abcdefghij\r\nxy"
                                          << QStringList{"abcd", "efgh", "ij", "xy"};
    // Five characters at width 5 fill the row exactly, and no empty second row may follow.
    QTest::newRow("line of exactly the width is one row")
        << Pieces{"abcde\r\n", "f"} << 5 << "abcde\r\nf" << QStringList{"abcde", "f"};
    QTest::newRow("wrapping counts from each line's start")
        << Pieces{"abc\nabcdefg"} << 3 << "abc\r\nabcdefg" << QStringList{"abc", "abc", "def", "g"};
    QTest::newRow("empty lines are rows when wrapping")
        << Pieces{"\n\nabcdef"} << 3 << "\r\n\r\nabcdef" << QStringList{"", "", "abc", "def"};
    // The three sequences are well-formed UTF-8, yet each becomes one question mark, so a view
    // that would break a line at such a character never receives it.
    QTest::newRow("line and paragraph separators are no breaks")
        << Pieces{"a\xe2\x80\xa8"
                  "b\xe2\x80\xa9"
                  "c\xef\xb7\x90"
                  "d"}
        << 0 << "a?b?c?d" << QStringList{"a?b?c?d"};
    // Long plain runs stand on both sides of each special byte, so code that copies whole runs
    // must still stop at the right places. The tab passes unchanged.
    QTest::newRow("breaks and question marks among long runs")
        << Pieces{"0123456789abcdefgh\xe2\x80\xa8"
                  "ijklmnop\r\nqrstuvwxyz\t01234567\xff"
                  "89abcdefghijklmnopqrstuvw\n"}
        << 0 << "0123456789abcdefgh?ijklmnop\r\nqrstuvwxyz\t01234567?89abcdefghijklmnopqrstuvw\r\n"
        << QStringList{"0123456789abcdefgh?ijklmnop",
                       "qrstuvwxyz\t01234567?89abcdefghijklmnopqrstuvw", ""};
}

void TestConsoleBuffer::arrivals()
{
    QFETCH(Pieces, pieces);
    QFETCH(int, wrap);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);

    ConsoleBuffer console;
    console.setWrapColumns(wrap);
    for (const QByteArray &piece : pieces)
        console.append(piece);

    QCOMPARE(console.text(), text);
    // The length counts every break as two characters, as the text shows it.
    QCOMPARE(console.length(), text.size());
    for (int i = 0; i < rows.size(); ++i) {
        QVERIFY2(console.rowExists(i), qPrintable(QString::number(i)));
        QCOMPARE(console.row(i), rows.at(i));
    }
    // Past the last row the result is a null string, which sets it apart from a row that exists
    // and is empty.
    QVERIFY(!console.rowExists(rows.size()));
    QVERIFY(console.row(rows.size()).isNull());
    QVERIFY(!console.rowExists(-1));
}

// Output that never breaks (a board at the wrong baud rate) must not grow one line for ever:
// it is broken where a line reaches its longest, in the text, the rows and what is shown.
void TestConsoleBuffer::endlessLineIsBroken()
{
    constexpr qsizetype longest = ConsoleBuffer::kMaxLineLength;
    ConsoleBuffer console;
    // With wrapping off a row is a whole line, so the row numbers below are line numbers.
    console.setWrapColumns(0);
    QSignalSpy appended(&console, &ConsoleBuffer::appended);
    const QByteArray piece(1000, 'x');
    for (int i = 0; i < 9; ++i)
        console.append(piece);
    console.append("end\r\nnext");

    const QString xs(9000, QLatin1Char('x'));
    // The 9000 characters fill two lines of the longest length, and the rest goes on in a third,
    // which "end" joins before the real break.
    const QString expected = xs.left(longest) + "\r\n" + xs.mid(longest, longest) + "\r\n" +
                             xs.mid(2 * longest) + "end\r\nnext";
    QCOMPARE(console.text(), expected);
    QCOMPARE(console.length(), expected.size());
    QCOMPARE(console.row(2), xs.mid(2 * longest) + "end");
    QCOMPARE(console.row(3), QStringLiteral("next"));
    QString shown;
    for (const QList<QVariant> &arguments : appended)
        shown += arguments.at(0).toString();
    // The breaks the buffer put in by itself must be in the signals too, or a view fed by them
    // would drift from the text.
    QCOMPARE(shown, QString(expected).replace("\r\n", "\n"));
}

void TestConsoleBuffer::signalsFollowArrivals()
{
    ConsoleBuffer console;
    QSignalSpy appended(&console, &ConsoleBuffer::appended);
    console.append("a\r");
    console.append("\nb");
    console.append("\xc3");
    console.append("\xa3");
    QCOMPARE(appended.size(), 3); // the lone first half of a character shows nothing yet
    // The CR is reported at once as a line feed. The LF that completes it in the next arrival
    // reports nothing, so the second signal holds "b" alone.
    QCOMPARE(appended.at(0).at(0).toString(), QStringLiteral("a\n"));
    QCOMPARE(appended.at(1).at(0).toString(), QStringLiteral("b"));
    QCOMPARE(appended.at(2).at(0).toString(), QString::fromUtf8("ã"));
}

// The added line always stands alone: a break goes before it only when the last line has text, and
// one always follows it.
void TestConsoleBuffer::addLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("after");

    QTest::newRow("empty console") << ""
                                   << "rec"
                                   << "rec\r\n";
    QTest::newRow("text without a final break") << "abc"
                                                << "rec"
                                                << "abc\r\nrec\r\n";
    QTest::newRow("text with a final break") << "abc\r\n"
                                             << "rec"
                                             << "abc\r\nrec\r\n";
    QTest::newRow("two lines in a row") << "Novas:\r\n"
                                        << "rec"
                                        << "Novas:\r\nrec\r\n";
}

void TestConsoleBuffer::addLine()
{
    QFETCH(QString, before);
    QFETCH(QString, line);
    QFETCH(QString, after);

    ConsoleBuffer console;
    console.append(before.toUtf8());
    console.addLine(line);
    QCOMPARE(console.text(), after);
    QCOMPARE(console.length(), after.size());
}

void TestConsoleBuffer::setTextReplaces()
{
    ConsoleBuffer console;
    console.append("old output\r\n");
    // The spies start after the first output, so they count only what setText() causes.
    QSignalSpy cleared(&console, &ConsoleBuffer::cleared);
    QSignalSpy appended(&console, &ConsoleBuffer::appended);

    console.setText(QStringLiteral("a\nb\rc\r\nd"));
    QCOMPARE(console.text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
    // Four letters and three breaks of two characters each.
    QCOMPARE(console.length(), 10);
    QCOMPARE(console.row(3), QStringLiteral("d"));
    // One clear and then one signal with the whole new text, so a view that follows the signals is
    // not left with old output.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(appended.size(), 1);
    QCOMPARE(appended.at(0).at(0).toString(), QStringLiteral("a\nb\nc\nd"));

    // An empty text still clears what was there.
    console.setText(QString());
    QCOMPARE(console.text(), QString());
    QCOMPARE(console.length(), 0);
    QCOMPARE(cleared.size(), 2);
    QCOMPARE(appended.size(), 1); // nothing appended for an empty text
}

void TestConsoleBuffer::clearForgetsPendingBreak()
{
    ConsoleBuffer console;
    console.append("a\r");
    console.append("\xc3"); // half a character
    console.clear();
    QCOMPARE(console.text(), QString());
    // Had clear() kept the half character, a question mark would come first; had it kept the CR,
    // this LF would be taken as its second half.
    console.append("\nb");
    QCOMPARE(console.text(), QStringLiteral("\r\nb")); // the LF is a break of its own now
}

void TestConsoleBuffer::boundKeepsNewestLines()
{
    ConsoleBuffer console;
    QSignalSpy trimmed(&console, &ConsoleBuffer::trimmed);
    // The unfinished last line counts too. After the first arrival there are four lines, "1",
    // "22", "333" and an empty one, so "1" goes; the second arrival adds one line and "22" goes.
    console.setMaxLines(3);
    console.append("1\n22\n333\n");
    console.append("4444\n55555");
    QCOMPARE(console.text(), QStringLiteral("333\r\n4444\r\n55555"));
    QCOMPARE(console.length(), console.text().size());
    QCOMPARE(console.row(0), QStringLiteral("333"));
    // The counts are added up, so the test does not depend on how many signals the drops are
    // spread over.
    int dropped = 0;
    for (const auto &args : trimmed)
        dropped += args.at(0).toInt();
    QCOMPARE(dropped, 2);

    // Lowering the bound drops at once.
    console.setMaxLines(1);
    QCOMPARE(console.text(), QStringLiteral("55555"));
    QCOMPARE(console.length(), 5);
}

void TestConsoleBuffer::characterBoundKeepsNewestLines_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qsizetype>("bound");
    QTest::addColumn<QString>("kept");

    // length() counts each break as two characters: "4444\r\n55555" is 11.
    QTest::newRow("drops whole lines until within")
        << QByteArray("1\n22\n333\n4444\n55555") << qsizetype(11) << "4444\r\n55555";
    // 3 + 2 + 4 + 2 + 5 is 16: a length equal to the bound drops nothing.
    QTest::newRow("exactly at the bound keeps it")
        << QByteArray("333\n4444\n55555") << qsizetype(16) << "333\r\n4444\r\n55555";
    // The last line is never dropped, so six characters remain under a bound of three.
    QTest::newRow("the last line stays even when alone it is over")
        << QByteArray("ab\ncdefgh") << qsizetype(3) << "cdefgh";
    // The output becomes three lines of the longest length and one of ten characters. One long
    // line, its break and the ten fit into 5000; a second long line would not.
    QTest::newRow("output without breaks is bounded through the longest line")
        << QByteArray(3 * ConsoleBuffer::kMaxLineLength + 10, 'x') << qsizetype(5000)
        << QString(ConsoleBuffer::kMaxLineLength, QLatin1Char('x')) + "\r\n" +
               QString(10, QLatin1Char('x'));
}

void TestConsoleBuffer::characterBoundKeepsNewestLines()
{
    QFETCH(QByteArray, output);
    QFETCH(qsizetype, bound);
    QFETCH(QString, kept);

    ConsoleBuffer console;
    console.setMaxCharacters(bound);
    // In pieces of 7, so the bound holds at every arrival, not only at the end.
    for (qsizetype at = 0; at < output.size(); at += 7)
        console.append(output.mid(at, 7));
    QCOMPARE(console.text(), kept);
    QCOMPARE(console.length(), kept.size());
    // The wrap width was left at its default, so the first row is the first line cut at kColumns.
    // A kept text with no CR is a single line.
    QCOMPARE(console.row(0),
             kept.left(qMin<qsizetype>(kept.indexOf('\r') < 0 ? kept.size() : kept.indexOf('\r'),
                                       ConsoleBuffer::kColumns)));
}

// Boot lines with two of 74 characters before the record: with the fixed column count each
// long line takes two rows, wherever the console is and whatever it shows.
void TestConsoleBuffer::rowsWrapAtTheFixedColumnCount()
{
    ConsoleBuffer console;
    // No width is set in this test, because the default is what it checks.
    QCOMPARE(console.wrapColumns(), ConsoleBuffer::kColumns);
    // 74 characters are more than one row and no more than two, while a record has to fit into a
    // single row.
    const QByteArray a(74, 'a'), b(74, 'b');
    const QByteArray record(colvetra::record::kLength, 'R');
    console.append("boot\r\n" + a + "\r\n" + b + "\r\n" + record + "\r\nend\r\n");
    const QStringList rows{"boot",
                           QString(ConsoleBuffer::kColumns, 'a'),
                           QString(74 - ConsoleBuffer::kColumns, 'a'),
                           QString(ConsoleBuffer::kColumns, 'b'),
                           QString(74 - ConsoleBuffer::kColumns, 'b'),
                           QString(colvetra::record::kLength, 'R'),
                           "end",
                           ""};
    QCOMPARE(console.rowCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(console.row(i), rows.at(i));
        // row() and rowAt() are two ways to the same text and have to agree.
        QCOMPARE(console.rowAt(i).toString(), rows.at(i));
    }
    QVERIFY(!console.rowExists(rows.size()));
}

// A view scrolled up stays on the same text while old lines go: rows keep their numbers,
// counted from the last clear.
void TestConsoleBuffer::rowsStayNumberedAcrossDrops()
{
    ConsoleBuffer console;
    console.setWrapColumns(4);
    console.setMaxLines(3);
    QSignalSpy changed(&console, &ConsoleBuffer::changed);
    console.append("abcdefgh\n1\n"); // rows: abcd efgh 1 ""
    QCOMPARE(console.droppedRows(), 0);
    QCOMPARE(console.rowCount(), 4);
    // The fourth line breaks the limit of three. Lines are dropped whole, so both rows of
    // "abcdefgh" go together.
    console.append("2\n"); // drops abcdefgh, two rows
    QCOMPARE(console.droppedRows(), 2);
    QCOMPARE(console.rowCount(), 3);
    // rowAt() and row() count from the first row still held. Adding droppedRows() gives the
    // lasting number: here 0 + 2, so "1" is still row 2.
    QCOMPARE(console.rowAt(0).toString(), QStringLiteral("1"));
    QCOMPARE(console.row(1), QStringLiteral("2"));
    QCOMPARE(console.row(2), QStringLiteral(""));
    QVERIFY(!console.row(2).isNull());
    // One signal for each arrival, even for the second, which both added and dropped lines.
    QCOMPARE(changed.size(), 2);

    console.clear();
    QCOMPARE(console.droppedRows(), 0);
    QCOMPARE(console.rowCount(), 1); // the empty line a view shows
    QCOMPARE(changed.size(), 3);
}

void TestConsoleBuffer::rowsFollowANewWrap()
{
    ConsoleBuffer console;
    console.append("abcdefg\nxy");
    // The width changes after the text came in, so the rows of lines already held must be cut
    // anew: "abc", "def", "g", "xy".
    console.setWrapColumns(3);
    QCOMPARE(console.rowCount(), 4);
    QCOMPARE(console.row(2), QStringLiteral("g"));
    console.setWrapColumns(0);
    QCOMPARE(console.rowCount(), 2);
    QCOMPARE(console.row(0), QStringLiteral("abcdefg"));
    QCOMPARE(console.row(1), QStringLiteral("xy"));
}

void TestConsoleBuffer::contains_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("found");

    QTest::newRow("same case") << QByteArray("boot\r\nRXCfgOK\r\n") << "RXCfgOK" << true << true;
    QTest::newRow("other case, insensitive")
        << QByteArray("boot\r\nrxcfgok") << "RXCfgOK" << false << true;
    QTest::newRow("other case, sensitive")
        << QByteArray("boot\r\nrxcfgok") << "RXCfgOK" << true << false;
    QTest::newRow("in the middle of a line")
        << QByteArray("xxRXCFGOKyy\n") << "RXCfgOK" << false << true;
    // The search looks inside single lines, so a needle that runs over a break is not found.
    QTest::newRow("split by a break is no match")
        << QByteArray("RXCf\r\ngOK") << "RXCfgOK" << false << false;
    QTest::newRow("absent") << QByteArray("boot\r\n") << "RXCfgOK" << false << false;
}

void TestConsoleBuffer::contains()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, needle);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, found);

    ConsoleBuffer console;
    // In two arrivals, so the needle may straddle them.
    console.append(output.left(output.size() / 2));
    // The cut can fall inside the needle: "xxRXCFGOKyy" and its break are 12 bytes, so the first
    // arrival ends after "xxRXCF".
    console.append(output.mid(output.size() / 2));
    QCOMPARE(console.contains(needle, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive),
             found);
}

// Any way of cutting a stream into arrivals gives the text of the whole stream.
void TestConsoleBuffer::randomPiecesMatchWholeText()
{
    // Besides breaks and plain text there are parts of characters. Next to each other some make a
    // whole one, as "\xc3" and "\xa3" do; elsewhere they are invalid.
    const QList<QByteArray> atoms{"a",    "Z",    " ",    "\r",   "\n",   "\r\n",
                                  "\n\r", "\xff", "\xc3", "\xa3", "\xe2", "\x82\xac"};
    // The fixed seed gives the same streams on every run, so a failure can be repeated.
    QRandomGenerator rng(20240607);
    for (int round = 0; round < 200; ++round) {
        QByteArray stream;
        const int atomCount = rng.bounded(1, 60);
        for (int i = 0; i < atomCount; ++i)
            stream += atoms.at(rng.bounded(atoms.size()));
        stream += '.'; // a character cut short at the very end would still be waiting

        ConsoleBuffer console;
        console.setWrapColumns(3);
        for (qsizetype at = 0; at < stream.size();) {
            // The upper limit is excluded, so a piece has 1 to 5 bytes. The last may ask for more
            // than is left; mid() then gives the rest and the loop ends.
            const int size = rng.bounded(1, 6);
            console.append(stream.mid(at, size));
            at += size;
        }
        // An empty arrival must leave text, length and rows as they are.
        console.append(QByteArray()); // nothing

        QString expected = QString::fromUtf8(stream);
        expected.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
        // CR LF has to be joined before single CRs are replaced, or each pair would count as two
        // breaks. Only then is every LF written out as CR LF.
        expected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        expected.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        QVERIFY2(console.text() == expected, qPrintable(QString::fromLatin1(stream.toHex())));
        QCOMPARE(console.length(), console.text().size());

        int rows = 0;
        while (console.rowExists(rows))
            ++rows;
        QStringList expectedRows;
        for (const QString &line : console.text().split(QLatin1String("\r\n"))) {
            // Added even for an empty line, which still takes a row. The loop starts at the fourth
            // character, so a line of exactly three gets no empty second row.
            expectedRows << line.left(3);
            for (qsizetype at = 3; at < line.size(); at += 3)
                expectedRows << line.mid(at, 3);
        }
        QCOMPARE(rows, expectedRows.size());
        for (int i = 0; i < rows; ++i)
            QCOMPARE(console.row(i), expectedRows.at(i));
    }
}

// Each line keeps the time its first byte arrived, beside its text: a line that comes over
// several arrivals has the first one's time, an empty line the time of its break.
void TestConsoleBuffer::stampsAreTheFirstByteOfEachLine_data()
{
    QTest::addColumn<Pieces>("pieces"); // each arrives at 1000 times its place (1000, 2000, ...)
    QTest::addColumn<QList<qint64>>("stamps"); // of each line, the last one included

    // The last line is open but has received nothing, so its stamp is -1.
    QTest::newRow("one line per arrival")
        << Pieces{"a\r\n", "b\r\n"} << QList<qint64>{1000, 2000, -1};
    QTest::newRow("a line over three arrivals")
        << Pieces{"boo", "t o", "k\nnext"} << QList<qint64>{1000, 3000};
    // "x" keeps 1000 although its break comes at 2000; "y" and "z" both begin in the second
    // arrival.
    QTest::newRow("two lines in one arrival")
        << Pieces{"x", "\ny\nz"} << QList<qint64>{1000, 2000, 2000};
    QTest::newRow("an empty line at its break")
        << Pieces{"a\n", "\n", "b"} << QList<qint64>{1000, 2000, 3000};
    // The second arrival only completes the break, so no stamp is 2000 and the next line starts
    // with "b" at 3000.
    QTest::newRow("the LF of a CR LF cut in two starts nothing")
        << Pieces{"a\r", "\n", "b\n"} << QList<qint64>{1000, 3000, -1};
    // The one character over the limit starts the second line in the same arrival, so "y" joins a
    // line already stamped 1000.
    QTest::newRow("a line broken at its longest goes on at once")
        << Pieces{QByteArray(ConsoleBuffer::kMaxLineLength + 1, 'x'), "y"}
        << QList<qint64>{1000, 1000};
}

void TestConsoleBuffer::stampsAreTheFirstByteOfEachLine()
{
    QFETCH(Pieces, pieces);
    QFETCH(QList<qint64>, stamps);
    ConsoleBuffer console;
    for (int i = 0; i < pieces.size(); ++i)
        console.append(pieces.at(i), 1000 * (i + 1));
    QList<qint64> got;
    // endLine() is one past the last line, and the line still being received is among those
    // visited.
    for (qint64 line = console.firstLine(); line < console.endLine(); ++line)
        got << console.stampAt(line);
    QCOMPARE(got, stamps);
}

// Lines keep their numbers while old ones go, so a selection or a match stays on its text;
// rows lead back to their line and column.
void TestConsoleBuffer::linesStayNumberedAcrossDrops()
{
    ConsoleBuffer console;
    console.setWrapColumns(4);
    console.setMaxLines(3);
    console.append("abcdefgh\n1\n", 10);
    QCOMPARE(console.firstLine(), 0);
    QCOMPARE(console.lineAt(0).toString(), QStringLiteral("abcdefgh"));
    qsizetype column = -1;
    QCOMPARE(console.lineOfRow(1, &column), 0);
    QCOMPARE(column, 4);
    console.append("2\n", 20); // drops abcdefgh
    QCOMPARE(console.firstLine(), 1);
    QCOMPARE(console.endLine(), 4);
    QCOMPARE(console.completeEnd(), 3);
    // Asking for a dropped line is allowed and gives an empty text.
    QCOMPARE(console.lineAt(0).toString(), QString());
    QCOMPARE(console.lineAt(1).toString(), QStringLiteral("1"));
    QCOMPARE(console.lineAt(2).toString(), QStringLiteral("2"));
    QCOMPARE(console.stampAt(2), 20);
    // Rows are counted from the last clear here, dropped ones included: 0 and 1 were "abcdefgh", 2
    // is "1" and 3 is "2". The same numbers go into lineOfRow(), unlike row(), which counts from
    // the first row held.
    QCOMPARE(console.firstRowOf(2), 3);
    QCOMPARE(console.lineOfRow(1), -1); // dropped
    QCOMPARE(console.lineOfRow(3, &column), 2);
    QCOMPARE(column, 0);
    // Clearing starts the numbers again at 0 with one empty line, so a line number kept from
    // before no longer points to its text.
    console.clear();
    QCOMPARE(console.firstLine(), 0);
    QCOMPARE(console.endLine(), 1);
}

// Many times the lines the console holds, of every length from empty to the longest, with the
// oldest dropped all along: every line still held reads as it came, in its place.
void TestConsoleBuffer::longFloodKeepsHeldLinesIntact()
{
    ConsoleBuffer console;
    // One more than the 300 lines of the model, because the empty line after the last break takes
    // a place too.
    console.setMaxLines(301);
    std::deque<QString> model;
    QByteArray arrival;
    for (int i = 0; i < 6000; ++i) {
        const qsizetype length =
            i % 7 == 0 ? 0 : (qsizetype(i) * 37) % ConsoleBuffer::kMaxLineLength;
        // The line's number comes first, so a line in the wrong place shows. The last argument
        // lets a short length cut the label off.
        const QByteArray line =
            length == 0 ? QByteArray()
                        : ("L" + QByteArray::number(i) + ' ').leftJustified(length, 'x', true);
        arrival += line + "\r\n";
        model.push_back(QString::fromLatin1(line));
        if (model.size() > 300)
            model.pop_front();
        // Lines gather in arrival and go in together, 97 at a time after the first. The model
        // already has them, so the two are compared only after an append.
        if (i % 97 != 0)
            continue;
        console.append(arrival);
        arrival.clear();
        // Only finished lines are compared, as the model has no entry for the empty one being
        // received.
        QCOMPARE(console.completeEnd() - console.firstLine(), qint64(model.size()));
        for (qsizetype k = 0; k < qsizetype(model.size()); ++k) {
            const QString held = console.lineAt(console.firstLine() + k).toString();
            if (held != model.at(size_t(k)))
                QFAIL(qPrintable(QStringLiteral("line %1 of %2 after line %3 differs")
                                     .arg(k)
                                     .arg(model.size())
                                     .arg(i)));
        }
    }
    // The lines gathered since the last comparison are still waiting; without this the buffer
    // would lag behind the model.
    console.append(arrival);
    QString whole;
    for (const QString &line : model)
        whole += line + QStringLiteral("\r\n");
    // The unfinished line is empty, so the text ends with the break of the model's last line.
    QCOMPARE(console.text(), whole);
    QCOMPARE(console.length(), whole.size());
}

QTEST_GUILESS_MAIN(TestConsoleBuffer)
#include "tst_consolebuffer.moc"
