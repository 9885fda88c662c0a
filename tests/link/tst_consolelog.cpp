// The console's running log: the bytes as received, each line stamped when stamps are on,
// held no longer than the flush timer's second, a new file the user's alone, and a write that
// fails stops the log (once, with the file and the cause) without throwing at the console.

#include "consolelog.h"
#include "nofilegrowth.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using colvetra::ConsoleLog;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// A clock that moves on by one millisecond at each look, from 14:25:01.123.
std::function<QDateTime()> steppingClock()
{
    auto at = std::make_shared<QDateTime>(QDate(2026, 5, 4), QTime(14, 25, 1, 123));
    return [at] {
        const QDateTime now = *at;
        *at = at->addMSecs(1);
        return now;
    };
}

} // namespace

class TestConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void writesWhatArrives_data();
    void writesWhatArrives();
    void heldAtMostUntilTheTimer();
    void appendsToAnExistingFile();
    void newFileIsTheUsersAlone();
    void refusesWhatIsNoFile();
    void failedWriteStopsTheLog();
};

void TestConsoleLog::writesWhatArrives_data()
{
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<QList<QByteArray>>("arrivals"); // "@line" = addLine("line")
    QTest::addColumn<QByteArray>("expected");

    // Where stamps go is the line stamper's to say (tst_linestamper); here, that the log
    // writes what it is given, stamps it only when asked, with its own clock.
    QTest::newRow("bytes as received, unstamped")
        << false << QList<QByteArray>{"boot\r\nRX o", "k\r\n", "ol\xc3\xa1\n"}
        << QByteArray("boot\r\nRX ok\r\nol\xc3\xa1\n");
    // Lines that start in one arrival were read at the same moment.
    QTest::newRow("a stamp at the first byte of each line, one time per arrival")
        << true << QList<QByteArray>{"boot\r\nRX o", "k\r\n", "TX ok\r\n"}
        << QByteArray("14:25:01.123 boot\r\n14:25:01.123 RX ok\r\n14:25:01.124 TX ok\r\n");
    QTest::newRow("the program's lines on lines of their own")
        << false << QList<QByteArray>{"meia", "@--- reconectado ---", "nova\r\n"}
        << QByteArray("meia\n--- reconectado ---\nnova\r\n");
    QTest::newRow("the program's lines stamped")
        << true << QList<QByteArray>{"um\r\n", "@--- porta ttyUSB0 desconectada; aguardando... ---"}
        << QByteArray("14:25:01.123 um\r\n"
                      "14:25:01.124 --- porta ttyUSB0 desconectada; aguardando... ---\n");
}

void TestConsoleLog::writesWhatArrives()
{
    QFETCH(bool, stamped);
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    ConsoleLog log(path);
    log.clock = steppingClock();
    log.setStamped(stamped);
    log.open();
    for (const QByteArray &arrival : std::as_const(arrivals)) {
        if (arrival.startsWith('@'))
            log.addLine(QString::fromUtf8(arrival.mid(1)));
        else
            log.write(arrival);
    }
    log.flush();
    QCOMPARE(contents(path), expected);
}

void TestConsoleLog::heldAtMostUntilTheTimer()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    ConsoleLog log(path);
    log.open();
    // The timer that writes what is held runs, every second at most.
    QVERIFY(log.flushTimer()->isActive());
    QVERIFY(log.flushTimer()->interval() <= 1000);

    log.write("RX ok\r\n");
    QSignalSpy failed(&log, &ConsoleLog::failed);
    QMetaObject::invokeMethod(log.flushTimer(), "timeout"); // as when its second is up
    QCOMPARE(contents(path), QByteArray("RX ok\r\n"));

    // Much output at once is written without waiting for the timer.
    const QByteArray flood(ConsoleLog::kMaxHeld, 'x');
    log.write(flood);
    QCOMPARE(contents(path).size(), 7 + flood.size());

    // What is held when the log closes is written too.
    log.write("fim\n");
    log.close();
    QVERIFY(contents(path).endsWith("xfim\n"));
    QVERIFY(!log.flushTimer()->isActive());
    QCOMPARE(failed.count(), 0);
}

void TestConsoleLog::appendsToAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("antes\n");
    }
    {
        ConsoleLog log(path);
        log.open();
        log.write("depois\n");
    } // closing writes what is held
    QCOMPARE(contents(path), QByteArray("antes\ndepois\n"));
}

void TestConsoleLog::newFileIsTheUsersAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    const mode_t oldMask = ::umask(022);
    ConsoleLog log(path);
    log.open();
    ::umask(oldMask);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestConsoleLog::refusesWhatIsNoFile()
{
    QTemporaryDir dir;
    for (const QString &path : {QStringLiteral("/dev/null"), dir.path()}) {
        ConsoleLog log(path);
        QVERIFY_THROWS_EXCEPTION(colvetra::Error, log.open());
        QVERIFY(!log.isOpen());
        QVERIFY(!log.flushTimer()->isActive());
    }
}

void TestConsoleLog::failedWriteStopsTheLog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("console.log"));
    ConsoleLog log(path);
    log.open();
    QSignalSpy failed(&log, &ConsoleLog::failed);
    log.write("RX ok\r\n");
    {
        const NoFileGrowth full;
        log.flush(); // does not throw: the console carries on
    }
    QCOMPARE(failed.count(), 1);
    const QString text = failed.first().first().toString();
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY(!log.isOpen());
    QVERIFY(!log.flushTimer()->isActive());

    // Stopped: later output goes nowhere and is not reported again.
    log.write("mais\r\n");
    log.flush();
    log.close();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(contents(path), QByteArray());
}

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_consolelog.moc"
