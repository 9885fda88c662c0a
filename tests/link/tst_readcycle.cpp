#include "consolebuffer.h"
#include "error.h"
#include "fakeserialport.h"
#include "readcycle.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace colvetra;

namespace {

const QByteArray kRecord = "10011PY2XYZ     003001501020001101010000101250100482610";
const QByteArray kOther = "00000PY9ABC     003001501020001101010000101250100412340";
const QByteArray kBoot = "Colvetra controladora v2.1 pronta";
const QString kDevice = QStringLiteral("ttyUSB7");
const QString kGiveUp =
    QStringLiteral("Sem comunicação com a controladora nesta porta serial!\nVerifique as conexões "
                   "usb/serial, verifique se ela está ligada e verifique se a porta de conexão é "
                   "a correta.\n\nPorta Utilizada: ttyUSB7");

// The window around a read cycle: the console fed by the port, the status label and
// buttons as the cycle last set them, and every message shown.
struct Window {
    FakeSerialPort port;
    ConsoleBuffer console;
    ReadCycle cycle{&port, &console};
    QStringList messages;
    QList<QByteArray> applied;
    bool labelVisible = false;
    bool buttonsEnabled = true;
    QString caption;
    bool applyFails = false;
    QStringList unsettled; // messages shown while the window was half-way between states

    Window()
    {
        QObject::connect(&port, &SerialPort::dataReceived,
                         [this] { console.append(port.readAll()); });
        QObject::connect(&port, &SerialPort::failed, &cycle, &ReadCycle::portFailed);
        // A message box is modal and the timer ticks on behind it: the window must already
        // be in the state the message belongs to.
        QObject::connect(&cycle, &ReadCycle::message, [this](const QString &text) {
            messages << text;
            const bool settled = cycle.isRunning()
                                     ? labelVisible && !buttonsEnabled &&
                                           cycle.connectClock()->isActive() && port.isOpen()
                                     : !labelVisible && buttonsEnabled &&
                                           !cycle.connectClock()->isActive() && !port.isOpen();
            // At the give-up the console already holds what was found, without the output.
            if (!settled || (text == kGiveUp && console.text().contains(QLatin1Char('\n'))))
                unsettled << text;
        });
        QObject::connect(&cycle, &ReadCycle::statusVisible, [this](bool on) { labelVisible = on; });
        QObject::connect(&cycle, &ReadCycle::buttonsEnabled,
                         [this](bool on) { buttonsEnabled = on; });
        QObject::connect(&cycle, &ReadCycle::statusCaption,
                         [this](const QString &text) { caption = text; });
        cycle.apply = [this](const QByteArray &record) {
            applied << record;
            if (applyFails)
                throw Error(QStringLiteral("\"9X\" is not a valid integer value (Tempo TOT)"));
        };
    }
};

} // namespace

class TestReadCycle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startResetsTheBoard();
    void openFailureLeavesTheWindow();
    void ticks_data();
    void ticks();
    void ticksGoOnBehindTheApplyMessage();
    void unplugEndsTheCycle();
    void failureOfTheIdlePortIsNotTheCycles();
    void appliesWithinTwoTicksOfRealTime();
};

void TestReadCycle::initTestCase()
{
    QCOMPARE(kRecord.size(), 55);
    QCOMPARE(kOther.size(), 55);
}

void TestReadCycle::startResetsTheBoard()
{
    Window w;
    w.console.append("old output\r\n");
    w.cycle.start(kDevice);

    QCOMPARE(w.caption, QStringLiteral("Lendo.."));
    QCOMPARE(w.port.device(), kDevice);
    QCOMPARE(w.port.log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    QVERIFY(w.port.isOpen());
    QCOMPARE(w.console.text(), QString());
    QVERIFY(w.cycle.connectClock()->isActive());
    QCOMPARE(w.cycle.connectClock()->interval(), 1000);
    QCOMPARE(w.cycle.connectClock()->objectName(), QStringLiteral("connect"));
    QVERIFY(w.cycle.isRunning());
    QVERIFY(w.labelVisible);
    QVERIFY(!w.buttonsEnabled);
    QCOMPARE(w.cycle.tentativas(), 0);
}

void TestReadCycle::openFailureLeavesTheWindow()
{
    Window w;
    QSignalSpy visible(&w.cycle, &ReadCycle::statusVisible);
    QSignalSpy buttons(&w.cycle, &ReadCycle::buttonsEnabled);
    w.port.setOpenError(QStringLiteral("Could not open device /dev/ttyUSB7\nbusy"));

    try {
        w.cycle.start(kDevice);
        QFAIL("the open error did not reach the caller");
    } catch (const Error &e) {
        QCOMPARE(e.text(), QStringLiteral("Could not open device /dev/ttyUSB7\nbusy"));
    }
    QCOMPARE(w.caption, QStringLiteral("Lendo.."));
    QCOMPARE(visible.size(), 0);
    QCOMPARE(buttons.size(), 0);
    QVERIFY(!w.cycle.isRunning());
    QVERIFY(!w.cycle.connectClock()->isActive());
    QVERIFY(w.port.log().isEmpty()); // no reset pulse on a port that is not open
    w.cycle.connectTimer();          // a tick of an idle cycle does nothing
    QCOMPARE(w.cycle.tentativas(), 0);
}

using Arrivals = QList<QByteArray>;

void TestReadCycle::ticks_data()
{
    // arrivals[i] reaches the console before tick i + 1.
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<bool>("applyFails");
    QTest::addColumn<int>("endTick");
    QTest::addColumn<Arrivals>("applied");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("consoleAfter"); // null: the board's output, unchanged

    const QByteArray boot = kBoot + "\r\n";
    QTest::newRow("record on the second line")
        << Arrivals{boot + kRecord + "\r\nbeacon ok\r\n"} << false << 1 << Arrivals{kRecord}
        << QStringList{} << QString();
    QTest::newRow("record line complete only at the second tick")
        << Arrivals{boot + kRecord.left(30), kRecord.mid(30) + "\r\n"} << false << 2
        << Arrivals{kRecord} << QStringList{} << QString();
    QTest::newRow("output in pieces, lone LF breaks")
        << Arrivals{kBoot.left(10), kBoot.mid(10) + "\n" + kRecord + "\n"} << false << 2
        << Arrivals{kRecord} << QStringList{} << QString();
    QTest::newRow("record on the first line")
        << Arrivals{kRecord + "\r\n" + boot + "linha 3\r\n"} << false << 5 << Arrivals{}
        << QStringList{kGiveUp} << "";
    QTest::newRow("record on the sixth line")
        << Arrivals{boot + "l2\r\nl3\r\nl4\r\nl5\r\n" + kRecord + "\r\n"} << false << 5
        << Arrivals{} << QStringList{kGiveUp} << "";
    QTest::newRow("record on the fifth line")
        << Arrivals{boot + "l2\r\nl3\r\nl4\r\n" + kRecord + "\r\n"} << false << 1
        << Arrivals{kRecord} << QStringList{} << QString();
    QTest::newRow("two records, the later wins")
        << Arrivals{boot + kOther + "\r\n" + kRecord + "\r\n"} << false << 1 << Arrivals{kRecord}
        << QStringList{} << QString();
    QTest::newRow("leading blank leaves 54 characters")
        << Arrivals{boot + " " + kRecord.left(54) + "\r\n"} << false << 5 << Arrivals{}
        << QStringList{kGiveUp} << QString::fromLatin1(kRecord.left(54));
    QTest::newRow("control character before the record leaves 54")
        << Arrivals{boot + "\x01" + kRecord.left(54) + "\r\n"} << false << 5 << Arrivals{}
        << QStringList{kGiveUp} << QString::fromLatin1(kRecord.left(54));
    QTest::newRow("no output") << Arrivals{} << false << 5 << Arrivals{} << QStringList{kGiveUp}
                               << "";
    QTest::newRow("record that does not apply")
        << Arrivals{boot + kRecord + "\r\n"} << true << 5
        << Arrivals{kRecord, kRecord, kRecord, kRecord, kRecord}
        << QStringList{"\"9X\" is not a valid integer value (Tempo TOT)", kGiveUp}
        << QString::fromLatin1(kRecord);
}

void TestReadCycle::ticks()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(bool, applyFails);
    QFETCH(int, endTick);
    QFETCH(Arrivals, applied);
    QFETCH(QStringList, messages);
    QFETCH(QString, consoleAfter);

    Window w;
    w.applyFails = applyFails;
    w.cycle.start(kDevice);
    w.port.clearLog();

    int tick = 0;
    QString output;
    while (w.cycle.isRunning() && tick < 10) {
        if (tick < arrivals.size())
            w.port.receive(arrivals.at(tick));
        output = w.console.text();
        ++tick;
        w.cycle.connectTimer();
        QCoreApplication::sendPostedEvents(); // what the tick left for after it
        if (w.cycle.isRunning())
            QVERIFY(w.port.isOpen());
    }

    QCOMPARE(tick, endTick);
    QCOMPARE(w.applied, applied);
    QCOMPARE(w.messages, messages);
    QCOMPARE(w.unsettled, QStringList{});
    QCOMPARE(w.console.text(), consoleAfter.isNull() ? output : consoleAfter);
    // Both ends close the port without a second reset pulse.
    QCOMPARE(w.port.log(), QStringList{"close"});
    QVERIFY(!w.labelVisible);
    QVERIFY(w.buttonsEnabled);
    QVERIFY(!w.cycle.connectClock()->isActive());
    QCOMPARE(w.cycle.tentativas(), 0);

    w.cycle.connectTimer(); // the cycle is over: a late tick changes nothing
    QCoreApplication::sendPostedEvents();
    QCOMPARE(w.messages, messages);
    QCOMPARE(w.applied.size(), applied.size());
}

// The message about a record that does not apply is a modal box; the cycle counts on to its
// give-up behind it, as its timer does not wait for the user.
void TestReadCycle::ticksGoOnBehindTheApplyMessage()
{
    Window w;
    w.applyFails = true;
    bool gaveUpBehindTheBox = false;
    QObject::connect(&w.cycle, &ReadCycle::message, [&](const QString &text) {
        if (text == kGiveUp)
            return;
        QEventLoop box; // as a modal message box runs one
        QTimer::singleShot(600, &box, &QEventLoop::quit);
        box.exec();
        gaveUpBehindTheBox = !w.cycle.isRunning();
    });
    w.cycle.start(kDevice);
    w.cycle.connectClock()->setInterval(20);
    w.port.receive(kBoot + "\r\n" + kRecord + "\r\n");

    QTRY_VERIFY(!w.cycle.isRunning());
    QTRY_VERIFY(gaveUpBehindTheBox);
    QCOMPARE(w.messages.size(), 2);
    QCOMPARE(w.messages.last(), kGiveUp);
}

void TestReadCycle::unplugEndsTheCycle()
{
    Window w;
    w.cycle.start(kDevice);
    w.port.receive(kBoot + "\r\n");
    w.cycle.connectTimer();
    w.port.unplug(QStringLiteral("adaptador desconectado"));

    QCOMPARE(w.messages, QStringList{"adaptador desconectado"});
    QCOMPARE(w.unsettled, QStringList{});
    QVERIFY(!w.cycle.isRunning());
    QVERIFY(!w.cycle.connectClock()->isActive());
    QVERIFY(!w.labelVisible);
    QVERIFY(w.buttonsEnabled);
    QCOMPARE(w.cycle.tentativas(), 0);
    for (int i = 0; i < 5; ++i)
        w.cycle.connectTimer();
    QCOMPARE(w.messages.size(), 1);
}

void TestReadCycle::failureOfTheIdlePortIsNotTheCycles()
{
    Window w;
    QSignalSpy buttons(&w.cycle, &ReadCycle::buttonsEnabled);
    w.cycle.portFailed(QStringLiteral("adaptador desconectado"));
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(buttons.size(), 0);
}

// The one test on the clock: the "connect" timer really ticks.
void TestReadCycle::appliesWithinTwoTicksOfRealTime()
{
    Window w;
    QElapsedTimer clock;
    clock.start();
    w.cycle.start(kDevice);
    w.port.receive(kBoot + "\r\n" + kRecord + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.applied.size(), 1, 1500);
    QVERIFY2(clock.elapsed() >= 900, "applied before the first tick");
    QCOMPARE(w.applied.first(), kRecord);
    QVERIFY(!w.port.isOpen());
    QVERIFY(w.buttonsEnabled);
}

QTEST_GUILESS_MAIN(TestReadCycle)
#include "tst_readcycle.moc"
