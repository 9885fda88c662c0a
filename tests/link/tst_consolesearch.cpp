/*
 * Checks searching a console buffer for a term: how many matches there are, where the next and
 * previous ones lie, and how both hold up as output arrives and old lines are dropped. Each test
 * fills a ConsoleBuffer, points a ConsoleSearch at it and sets a term. Output appended after that
 * is taken into account through update(), so the tests call it before comparing again.
 */
#include "consolebuffer.h"
#include "consolesearch.h"

#include <QTest>

using colvetra::ConsoleBuffer;
using colvetra::ConsoleSearch;

// Qt Test runs the private slots as tests, except that a slot ending in _data only supplies the
// rows for the test it is named after.
class TestConsoleSearch : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void countsFollowArrivalsAndDrops();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void matchKeepsItsNumberWhileOldLinesGo();
};

// Where a match is, as "line:column".
QString where(const ConsoleSearch::Match &match)
{
    return match.isValid() ? QStringLiteral("%1:%2").arg(match.line).arg(match.column)
                           : QStringLiteral("none");
}

void TestConsoleSearch::counts_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("caseMatters");
    QTest::addColumn<qint64>("count");

    QTest::newRow("case does not matter by default")
        << QByteArray("COR on\r\ncor off\r\nCor") << QStringLiteral("cor") << false << qint64(3);
    // The last "Cor" has no line break after it, so the count of 3 in the row above also shows
    // that an unfinished line is searched.
    QTest::newRow("case matters when asked")
        << QByteArray("COR on\r\ncor off\r\nCor") << QStringLiteral("cor") << true << qint64(1);
    // Matches start at columns 0 and 2, leaving one "a" over; counting overlaps would give 4.
    QTest::newRow("several in a line, none overlapping")
        << QByteArray("aaaaa\n") << QStringLiteral("aa") << false << qint64(2);
    // The literal is split because a hex escape takes every hex digit that follows: the "d" or "D"
    // of the word would otherwise join the escape.
    QTest::newRow("accents") << QByteArray("R\xc3\xa1"
                                           "dio R\xc3\x81"
                                           "DIO\n")
                             << QStringLiteral("rádio") << false << qint64(2);
    QTest::newRow("not across a line break")
        << QByteArray("ab\ncd\n") << QStringLiteral("bc") << false << qint64(0);
    QTest::newRow("empty term finds nothing")
        << QByteArray("abc\n") << QString() << false << qint64(0);
}

void TestConsoleSearch::counts()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, term);
    QFETCH(bool, caseMatters);
    QFETCH(qint64, count);
    ConsoleBuffer buffer;
    buffer.append(output);
    ConsoleSearch search(&buffer);
    search.setTerm(term, caseMatters ? Qt::CaseSensitive : Qt::CaseInsensitive);
    QCOMPARE(search.count(), count);
}

// After the term is set, update() counts what came since and forgets what was dropped: the
// count is always that of a search of everything held.
void TestConsoleSearch::countsFollowArrivalsAndDrops()
{
    ConsoleBuffer buffer;
    buffer.setMaxLines(4);
    ConsoleSearch search(&buffer);
    search.setTerm(QStringLiteral("ok"), Qt::CaseInsensitive);
    // "no\nOK" leaves a match on an unfinished line that " 3 ok\n" then extends, so that match
    // must not be counted twice. The empty arrival checks an update with nothing new.
    const QList<QByteArray> arrivals{"ok 1\n", "ok ok 2\n", "no\nOK", " 3 ok\n",
                                     "x\n",    "ok\n",      "",       "y\nz\nw\n"};
    for (const QByteArray &arrival : arrivals) {
        buffer.append(arrival);
        search.update();
        ConsoleSearch whole(&buffer);
        whole.setTerm(QStringLiteral("ok"), Qt::CaseInsensitive);
        QCOMPARE(search.count(), whole.count());
    }
    // The limit of 4 is filled by y, z, w and the empty line begun after the last break, so the
    // final "ok" has gone.
    QCOMPARE(search.count(), 0);
}

void TestConsoleSearch::nextAndPrevious_data()
{
    QTest::addColumn<qint64>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");

    // "ok ok\n", "no\n", "x ok\n", "ok" (the last line, not complete)
    QTest::newRow("from the start") << qint64(0) << 0 << "0:0"
                                    << "3:0";
    // next() accepts a match starting exactly at the given place, previous() only one before it:
    // from 0:0 they give 0:0 and, wrapping, 3:0.
    QTest::newRow("inside a line") << qint64(0) << 1 << "0:3"
                                   << "0:0";
    QTest::newRow("on a line without") << qint64(1) << 0 << "2:2"
                                       << "0:3";
    QTest::newRow("on the last match wraps forward") << qint64(3) << 1 << "0:0"
                                                     << "3:0";
}

void TestConsoleSearch::nextAndPrevious()
{
    QFETCH(qint64, line);
    QFETCH(int, column);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    ConsoleBuffer buffer;
    buffer.append("ok ok\nno\nx ok\nok");
    ConsoleSearch search(&buffer);
    search.setTerm(QStringLiteral("ok"), Qt::CaseInsensitive);
    QCOMPARE(search.count(), 4);
    QCOMPARE(where(search.next(line, column)), next);
    QCOMPARE(where(search.previous(line, column)), previous);
}

// "n de m": a match is numbered counting the dropped ones, so it keeps its number while old
// lines go and its place among those held follows.
void TestConsoleSearch::matchKeepsItsNumberWhileOldLinesGo()
{
    ConsoleBuffer buffer;
    buffer.setMaxLines(3);
    buffer.append("a ok\nb ok\n");
    ConsoleSearch search(&buffer);
    search.setTerm(QStringLiteral("ok"), Qt::CaseInsensitive);
    const ConsoleSearch::Match second = search.next(1, 0);
    QCOMPARE(where(second), QStringLiteral("1:2"));
    QCOMPARE(second.ordinal - search.firstOrdinal() + 1, 2);
    buffer.append("c ok\n"); // drops "a ok"
    search.update();
    QCOMPARE(search.count(), 2);
    QCOMPARE(second.ordinal - search.firstOrdinal() + 1, 1);
    QCOMPARE(where(search.next(second.line, second.column + 1)), QStringLiteral("2:2"));
}

QTEST_GUILESS_MAIN(TestConsoleSearch)
#include "tst_consolesearch.moc"
