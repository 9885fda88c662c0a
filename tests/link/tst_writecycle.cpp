#include "consolebuffer.h"
#include "fakeserialport.h"
#include "writecycle.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace colvetra;

namespace {

const QByteArray kRecord = "10011PY2XYZ     003001501020001101010000101250100482610";
const QByteArray kBoot = "Colvetra controladora v2.1 pronta\r\n";
const QString kDevice = QStringLiteral("ttyUSB3");
const QString kSaved = QStringLiteral("Novas configurações gravadas!");
const QString kNoAnswer = QStringLiteral("Sem comunicação na porta ttyUSB3");
const QStringList kResetAndClose{"dtr1", "rts1", "dtr0", "rts0", "close"};

// When the board answers "RXCfgOK".
enum class Ack { Never, InBootOutput, AfterBracket };

// The window around a write cycle, and a board on the fake port.
struct Window {
    FakeSerialPort port;
    ConsoleBuffer console;
    WriteCycle cycle{&port, &console};
    QStringList messages;
    QStringList unsettled; // messages shown while the window was half-way between states
    bool labelVisible = false;
    bool buttonsEnabled = true;
    QString caption;
    bool buildGives = true;
    int builds = 0;
    std::function<void()> duringBuild;

    // What is left of the cycle: nothing once it has ended the way every end does.
    QStringList stillRunning()
    {
        QStringList left;
        if (cycle.gravarConfClock()->isActive())
            left << "gravarConf";
        if (cycle.disconnectClock()->isActive())
            left << "disconnect";
        if (labelVisible)
            left << "status label";
        if (!buttonsEnabled)
            left << "buttons disabled";
        if (cycle.isRunning())
            left << "cycle";
        return left;
    }

    Window()
    {
        QObject::connect(&port, &SerialPort::dataReceived,
                         [this] { console.append(port.readAll()); });
        QObject::connect(&port, &SerialPort::failed, &cycle, &WriteCycle::portFailed);
        // A message box is modal and the timers tick on behind it: the window must already
        // be in the state the message belongs to.
        QObject::connect(&cycle, &WriteCycle::message, [this](const QString &text) {
            messages << text;
            const bool ending = cycle.disconnectClock()->isActive();
            const bool settled = !cycle.gravarConfClock()->isActive() &&
                                 (ending ? !buttonsEnabled : buttonsEnabled && !labelVisible);
            if (!settled)
                unsettled << text;
        });
        QObject::connect(&cycle, &WriteCycle::statusVisible,
                         [this](bool on) { labelVisible = on; });
        QObject::connect(&cycle, &WriteCycle::buttonsEnabled,
                         [this](bool on) { buttonsEnabled = on; });
        QObject::connect(&cycle, &WriteCycle::statusCaption,
                         [this](const QString &text) { caption = text; });
        cycle.build = [this]() -> std::optional<QByteArray> {
            ++builds;
            if (duringBuild)
                duringBuild();
            if (!buildGives)
                return std::nullopt; // the window has told the user why
            return kRecord;
        };
    }
};

} // namespace

class TestWriteCycle : public QObject {
    Q_OBJECT
private slots:
    void startResetsTheBoard();
    void exchange_data();
    void exchange();
    void firstCycleWaitsTwoSecondsForItsFirstTick();
    void openFailureTidiesUpLater();
    void unplug_data();
    void unplug();
    void unplugWhileTheWindowBuildsTheRecord();
    void portFailingUnderTheRecord_data();
    void portFailingUnderTheRecord();
    void failureOfTheIdlePortIsNotTheCycles();
};

void TestWriteCycle::startResetsTheBoard()
{
    Window w;
    w.console.append("old output");
    w.cycle.start(kDevice);

    QCOMPARE(w.caption, QStringLiteral("Gravando.."));
    QVERIFY(w.labelVisible);
    QVERIFY(!w.buttonsEnabled);
    QCOMPARE(w.console.text(), QString());
    QCOMPARE(w.port.device(), kDevice);
    QCOMPARE(w.port.log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    QVERIFY(w.cycle.gravarConfClock()->isActive());
    QVERIFY(!w.cycle.disconnectClock()->isActive());
    QCOMPARE(w.cycle.gravarConfClock()->objectName(), QStringLiteral("gravarConf"));
    QCOMPARE(w.cycle.disconnectClock()->objectName(), QStringLiteral("disconnect"));
    QCOMPARE(w.cycle.disconnectClock()->interval(), 2000);
    QVERIFY(w.cycle.isRunning());
    QVERIFY(w.messages.isEmpty());
}

void TestWriteCycle::exchange_data()
{
    QTest::addColumn<Ack>("ack");
    QTest::addColumn<QByteArray>("ackText");
    QTest::addColumn<bool>("buildGives");
    QTest::addColumn<int>("endTick");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("acknowledged after \"[\"") << Ack::AfterBracket << QByteArray("RXCfgOK\r\n")
                                              << true << 3 << "[" + kRecord << QStringList{kSaved};
    QTest::newRow("acknowledged in lower case")
        << Ack::AfterBracket << QByteArray("rxcfgok\r\n") << true << 3 << "[" + kRecord
        << QStringList{kSaved};
    QTest::newRow("acknowledgement already in the boot output")
        << Ack::InBootOutput << QByteArray("RXCFGOK\r\n") << true << 1 << kRecord
        << QStringList{kSaved};
    QTest::newRow("no answer") << Ack::Never << QByteArray() << true << 5 << QByteArray("[")
                               << QStringList{kNoAnswer};
    QTest::newRow("the window gives no record") << Ack::AfterBracket << QByteArray("RXCfgOK\r\n")
                                                << false << 3 << QByteArray("[") << QStringList{};
}

void TestWriteCycle::exchange()
{
    QFETCH(Ack, ack);
    QFETCH(QByteArray, ackText);
    QFETCH(bool, buildGives);
    QFETCH(int, endTick);
    QFETCH(QByteArray, written);
    QFETCH(QStringList, messages);

    Window w;
    w.buildGives = buildGives;
    QByteArray answer; // reaches the console before the next tick, as the event loop has it
    w.port.onWrite = [&](const QByteArray &data) {
        if (ack == Ack::AfterBracket && data == "[")
            answer = ackText;
    };
    w.cycle.start(kDevice);
    w.port.receive(kBoot + (ack == Ack::InBootOutput ? ackText : QByteArray()));
    w.port.clearLog();

    int tick = 0;
    while (w.cycle.gravarConfClock()->isActive() && tick < 10) {
        w.port.receive(answer);
        answer.clear();
        ++tick;
        w.cycle.gravarConfTimer();
        QCOMPARE(w.cycle.gravarConfClock()->interval(), 1000);
        if (tick < endTick) {
            QVERIFY(w.labelVisible);
            QVERIFY(!w.cycle.disconnectClock()->isActive());
        }
    }

    QCOMPARE(tick, endTick);
    QCOMPARE(w.port.written(), written);
    QCOMPARE(w.builds, ack == Ack::Never ? 0 : 1);
    QCOMPARE(w.messages, messages);
    QCOMPARE(w.unsettled, QStringList{});
    // Two seconds to the end: the board keeps the port until then.
    QVERIFY(w.port.isOpen());
    QVERIFY(!w.labelVisible);
    QVERIFY(!w.buttonsEnabled);
    QVERIFY(w.cycle.isRunning());
    QVERIFY(w.cycle.disconnectClock()->isActive());

    const QStringList exchangeLog = w.port.log();
    w.cycle.disconnectTimer();
    QCOMPARE(w.port.log().mid(exchangeLog.size()), kResetAndClose);
    QVERIFY(!w.port.isOpen());
    QVERIFY(!w.cycle.disconnectClock()->isActive());
    QVERIFY(!w.cycle.gravarConfClock()->isActive());
    QVERIFY(!w.labelVisible);
    QVERIFY(w.buttonsEnabled);
    QVERIFY(!w.cycle.isRunning());
    QCOMPARE(w.messages, messages);
}

// Every tick sets the interval to one second and nothing sets it back.
void TestWriteCycle::firstCycleWaitsTwoSecondsForItsFirstTick()
{
    Window w;
    QCOMPARE(w.cycle.gravarConfClock()->interval(), 2000);
    w.cycle.start(kDevice);
    QCOMPARE(w.cycle.gravarConfClock()->interval(), 2000);
    w.cycle.gravarConfTimer();
    QCOMPARE(w.cycle.gravarConfClock()->interval(), 1000);
    for (int i = 0; i < 4; ++i)
        w.cycle.gravarConfTimer();
    w.cycle.disconnectTimer();

    w.cycle.start(kDevice);
    QVERIFY(w.cycle.gravarConfClock()->isActive());
    QCOMPARE(w.cycle.gravarConfClock()->interval(), 1000);
    QCOMPARE(w.cycle.tentativas(), 0);
    w.cycle.gravarConfTimer();
    w.cycle.gravarConfTimer();
    QCOMPARE(w.port.written(), QByteArray("[["));
}

void TestWriteCycle::openFailureTidiesUpLater()
{
    Window w;
    const QString cause = QStringLiteral("Could not open device /dev/ttyUSB3\nPorta em uso.");
    w.port.setOpenError(cause);
    w.cycle.start(kDevice);

    QCOMPARE(w.messages,
             QStringList{"Erro ao tentar conectar-se com a porta serial ttyUSB3\n\n" + cause});
    QCOMPARE(w.unsettled, QStringList{});
    QVERIFY(w.labelVisible);
    QVERIFY(!w.buttonsEnabled); // nothing may start on the port before the tidy-up
    QVERIFY(!w.cycle.gravarConfClock()->isActive());
    QVERIFY(w.cycle.disconnectClock()->isActive());

    w.cycle.disconnectTimer();
    QVERIFY(!w.labelVisible);
    QVERIFY(w.buttonsEnabled);
    QVERIFY(!w.cycle.disconnectClock()->isActive());
    QVERIFY(w.port.log().isEmpty());
    QCOMPARE(w.messages.size(), 1);
}

void TestWriteCycle::unplug_data()
{
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("waiting for the acknowledgement") << 2 << QStringList{"desconectado"};
    QTest::newRow("waiting for the end after the record")
        << 3 << QStringList{kSaved, "desconectado"};
    QTest::newRow("waiting for the end after the give-up")
        << 5 << QStringList{kNoAnswer, "desconectado"};
}

void TestWriteCycle::unplug()
{
    QFETCH(int, ticksBefore);
    QFETCH(QStringList, messages);

    Window w;
    w.cycle.start(kDevice);
    for (int tick = 1; tick <= ticksBefore; ++tick) {
        if (tick == 3 && messages.contains(kSaved))
            w.port.receive("RXCfgOK\r\n");
        w.cycle.gravarConfTimer();
    }
    w.port.unplug(QStringLiteral("desconectado"));

    QCOMPARE(w.messages, messages);
    QCOMPARE(w.unsettled, QStringList{});
    QCOMPARE(w.stillRunning(), QStringList{});
    w.port.unplug(QStringLiteral("desconectado")); // the port is closed: no second report
    QCOMPARE(w.messages, messages);
}

// The window's own message box about the record runs the event loop; the adapter can go then.
void TestWriteCycle::unplugWhileTheWindowBuildsTheRecord()
{
    Window w;
    w.duringBuild = [&] { w.port.unplug(QStringLiteral("desconectado")); };
    w.cycle.start(kDevice);
    w.port.receive("RXCfgOK\r\n");
    w.cycle.gravarConfTimer();

    QCOMPARE(w.builds, 1);
    QCOMPARE(w.messages, QStringList{"desconectado"});
    QVERIFY(w.port.written().isEmpty());
    QCOMPARE(w.stillRunning(), QStringList{});
}

// The adapter goes as the record is written: the user hears of the failure, never of a
// success. A real port closes at once and reports on the next turn of the event loop.
void TestWriteCycle::portFailingUnderTheRecord_data()
{
    QTest::addColumn<bool>("reportedAtOnce");
    QTest::newRow("reported at once") << true;
    QTest::newRow("reported on the next turn") << false;
}

void TestWriteCycle::portFailingUnderTheRecord()
{
    QFETCH(bool, reportedAtOnce);
    Window w;
    w.port.onWrite = [&](const QByteArray &data) {
        if (data != kRecord)
            return;
        if (reportedAtOnce) {
            w.port.unplug(QStringLiteral("desconectado"));
            return;
        }
        w.port.close();
        QTimer::singleShot(0, &w.port, [&] { emit w.port.failed(QStringLiteral("desconectado")); });
    };
    w.cycle.start(kDevice);
    w.port.receive("RXCfgOK\r\n");
    w.cycle.gravarConfTimer();

    QTRY_COMPARE(w.messages, QStringList{"desconectado"});
    QCOMPARE(w.unsettled, QStringList{});
    QCOMPARE(w.stillRunning(), QStringList{});
}

void TestWriteCycle::failureOfTheIdlePortIsNotTheCycles()
{
    Window w;
    QSignalSpy buttons(&w.cycle, &WriteCycle::buttonsEnabled);
    w.cycle.portFailed(QStringLiteral("desconectado"));
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(buttons.size(), 0);
}

QTEST_GUILESS_MAIN(TestWriteCycle)
#include "tst_writecycle.moc"
