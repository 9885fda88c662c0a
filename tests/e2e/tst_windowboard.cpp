// The real main window on the real QSerialPort against the board simulator on a
// pseudo-terminal, in real time: the cycles run on their own timers (at a quarter of the
// board's timings) and the window's port box holds the simulator's device path, as it would
// hold an adapter's.

#include "boardlink.h"
#include "boardsim.h"
#include "configfile.h"
#include "console.h"
#include "consolebuffer.h"
#include "frmprincipal.h"
#include "qtserialport.h"
#include "quickboard.h"
#include "readcycle.h"
#include "recordingdialogs.h"
#include "testdata.h"
#include "writecycle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace colvetra;

namespace {

const QString kBanner = QStringLiteral("COLVETRA 1 - controladora de repetidora");
const QString kSaved = QStringLiteral("Novas configurações gravadas!");

// Beacon on, callsign "PY2ABC", and nearly every other setting away from its default.
const QByteArray kBoardRecord = testData(QStringLiteral("distinct.record"));

// The window as the program makes it, but on the simulator's device and with dialogs that
// record instead of opening. The ports are the real ones; each remembers its baud rate.
std::unique_ptr<TfrmPrincipal> makeWindow(const QString &device, RecordingDialogs &dialogs)
{
    TfrmPrincipal::Dependencies dependencies;
    dependencies.dialogs = &dialogs;
    dependencies.listPorts = [device] { return device; };
    dependencies.makePort = [](qint32 baudRate, QObject *parent) -> SerialPort * {
        auto *port = new QtSerialPort(baudRate, parent);
        port->setProperty("baudRate", baudRate);
        return port;
    };
    dependencies.timing = quickTiming();
    auto window = std::make_unique<TfrmPrincipal>(dependencies);
    window->show();
    return window;
}

template <typename T> T *child(TfrmPrincipal &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

bool buttonsEnabled(TfrmPrincipal &window)
{
    const bool read = child<QAbstractButton>(window, "btLerPlaca")->isEnabled();
    const bool write = child<QAbstractButton>(window, "btGravarPlaca")->isEnabled();
    return read && write;
}

bool buttonsDisabled(TfrmPrincipal &window)
{
    const bool read = child<QAbstractButton>(window, "btLerPlaca")->isEnabled();
    const bool write = child<QAbstractButton>(window, "btGravarPlaca")->isEnabled();
    return !read && !write;
}

// A board on the desk and the window on its port.
struct Desk {
    explicit Desk(const BoardSimOptions &options = {}) : sim(quickBoard(options)) {}
    BoardSim sim;
    RecordingDialogs dialogs;
    std::unique_ptr<TfrmPrincipal> window;
    QTemporaryDir data; // the backups of the writes
};

// Starts the board and opens the window with the board's device chosen.
void setUp(Desk &desk)
{
    QVERIFY2(desk.sim.start(), qPrintable(desk.sim.errorString()));
    desk.window = makeWindow(desk.sim.devicePath(), desk.dialogs);
    desk.window->link()->setBackupFolder(desk.data.filePath(QStringLiteral("backups")));
    desk.window->link()->setHistoryRoot(desk.data.filePath(QStringLiteral("history")));
    QVERIFY(QTest::qWaitForWindowExposed(desk.window.get()));
    QCOMPARE(child<QComboBox>(*desk.window, "cmbSerial")->currentText(), desk.sim.devicePath());
}

} // namespace

class TestWindowBoard : public QObject {
    Q_OBJECT
private slots:
    void readFillsTheWindow();
    void writeLeavesTheWindowsRecord();
    void unplugDuringRead();
    void debugConnectionShowsBootLines();
    void debugConnectionComesBack();
};

void TestWindowBoard::readFillsTheWindow()
{
    BoardSimOptions options;
    options.record = kBoardRecord;
    Desk desk(options);
    setUp(desk);
    if (QTest::currentTestFailed())
        return;
    auto &[sim, dialogs, window, data] = desk;
    Q_UNUSED(data);
    // The window starts elsewhere, so what follows can only come from the board.
    QVERIFY(window->montarConfig() != kBoardRecord);
    QVERIFY(!child<QCheckBox>(*window, "chkBeacon")->isChecked());

    QTest::mouseClick(child<QAbstractButton>(*window, "btLerPlaca"), Qt::LeftButton);
    auto *status = child<QLabel>(*window, "lblOcupado");
    QCOMPARE(status->text(), QStringLiteral("Lendo.."));
    QVERIFY(!status->isHidden());
    QVERIFY(buttonsDisabled(*window));
    QVERIFY(window->link()->boardPort()->isOpen());

    // The record is the board's second boot line: found at the first tick.
    QTRY_VERIFY_WITH_TIMEOUT(buttonsEnabled(*window), 3000);
    QVERIFY(child<QCheckBox>(*window, "chkBeacon")->isChecked());
    QVERIFY(child<QCheckBox>(*window, "chkReproduzirBeaconNoLink")->isChecked());
    QCOMPARE(child<QLineEdit>(*window, "edtIndicativo")->text(), QStringLiteral("PY2ABC"));
    QCOMPARE(child<QLineEdit>(*window, "edtIntervaloBeacon")->text(), QStringLiteral("45"));
    QCOMPARE(child<QComboBox>(*window, "cmbTomCW")->currentIndex(), 8);
    QVERIFY(child<QRadioButton>(*window, "RadOpLinkDuplex")->isChecked());
    QCOMPARE(child<QLineEdit>(*window, "edtTempoMaxTX")->text(), QStringLiteral("200"));
    QCOMPARE(child<QLineEdit>(*window, "edtTolerancia")->text(), QStringLiteral("1234"));
    QCOMPARE(child<QLineEdit>(*window, "edtSenha")->text(), QStringLiteral("9182"));
    QCOMPARE(window->montarConfig(), std::optional<QByteArray>(kBoardRecord));

    QVERIFY(status->isHidden());
    QVERIFY(!window->link()->readCycle()->connectClock()->isActive());
    QVERIFY(!window->link()->boardPort()->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000);
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(dialogs.errors, QStringList());
    // One restart, nothing sent to the board; the console keeps its output.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
    QVERIFY(window->link()->console()->text().contains(QString::fromLatin1(kBoardRecord)));
}

void TestWindowBoard::writeLeavesTheWindowsRecord()
{
    Desk desk;
    setUp(desk);
    if (QTest::currentTestFailed())
        return;
    auto &[sim, dialogs, window, data] = desk;
    const QByteArray before = sim.storedRecord();

    // The user changes a few settings.
    child<QCheckBox>(*window, "chkBeacon")->setChecked(true);
    child<QLineEdit>(*window, "edtIndicativo")->setText(QStringLiteral("PY2XYZ"));
    child<QLineEdit>(*window, "edtTempoMaxTX")->setText(QStringLiteral("240"));
    child<QLineEdit>(*window, "edtSenha")->setText(QStringLiteral("1357"));
    child<QCheckBox>(*window, "chkSaidaLogica")->setChecked(true);
    const std::optional<QByteArray> expected = window->montarConfig();
    QVERIFY(expected);
    QCOMPARE(expected->mid(0, 1), QByteArray("1"));
    QCOMPARE(expected->mid(2, 10), QByteArray("PY2XYZ    "));
    QCOMPARE(expected->mid(35, 3), QByteArray("240"));
    QCOMPARE(expected->mid(45, 4), QByteArray("1357"));
    QVERIFY(*expected != sim.storedRecord());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QAbstractButton>(*window, "btGravarPlaca"), Qt::LeftButton);
    auto *status = child<QLabel>(*window, "lblOcupado");
    QCOMPARE(status->text(), QStringLiteral("Gravando.."));
    QVERIFY(!status->isHidden());
    QVERIFY(buttonsDisabled(*window));
    QVERIFY(window->link()->boardPort()->isOpen());

    // First write cycle of the run: on the board's timings "[" at 3 s, the record at 4 s, the
    // closing restart at 6 s, the board read back from 7 s on; a quarter of that here. Until
    // then the window waits.
    QTRY_COMPARE_WITH_TIMEOUT(sim.log().records.size(), 1, 6000);
    QCOMPARE(sim.log().records.first(), *expected);
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(!status->isHidden());
    QVERIFY(buttonsDisabled(*window));
    QTRY_VERIFY_WITH_TIMEOUT(!dialogs.messages.isEmpty(), 7000);
    QVERIFY2(clock.elapsed() >= 6500 / kQuickDivisor, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages.first().section(QLatin1Char('\n'), 0, 0), kSaved);
    QCOMPARE(sim.storedRecord(), *expected);
    QCOMPARE(sim.log().requests, 1);
    QCOMPARE(sim.log().bytes, "[" + *expected);
    QCOMPARE(sim.log().opens, 2); // the write, then the check

    QVERIFY(status->isHidden());
    QVERIFY(buttonsEnabled(*window));
    QVERIFY(!window->link()->boardPort()->isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000);
    for (QTimer *timer : window->link()->writeCycle()->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(dialogs.errors, QStringList());

    // What the board held before is in the backups folder, and the message says where.
    const QString backup = window->link()->writeCycle()->backupPath();
    QVERIFY(dialogs.messages.first().endsWith(backup));
    QCOMPARE(configfile::read(backup), before);
}

void TestWindowBoard::unplugDuringRead()
{
    BoardSimOptions options;
    options.hangUpAfter = 70; // in the middle of the record line
    Desk desk(options);
    setUp(desk);
    if (QTest::currentTestFailed())
        return;
    auto &[sim, dialogs, window, data] = desk;
    Q_UNUSED(data);
    const std::optional<QByteArray> before = window->montarConfig();
    QVERIFY(before);

    window->btLerPlacaClick();
    QVERIFY(buttonsDisabled(*window));
    QTRY_VERIFY_WITH_TIMEOUT(sim.hasHungUp(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(buttonsEnabled(*window), 3000);

    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages.first().contains(sim.devicePath()),
             qPrintable(dialogs.messages.first()));
    QVERIFY(!dialogs.messages.first().startsWith(QStringLiteral("Sem comunicação")));
    QCOMPARE(dialogs.errors, QStringList());
    QVERIFY(child<QLabel>(*window, "lblOcupado")->isHidden());
    QVERIFY(!child<QTimer>(*window, "connect")->isActive());
    QVERIFY(!window->link()->readCycle()->isRunning());
    QVERIFY(!window->link()->boardPort()->isOpen());
    // A hung-up port left open keeps signalling; a moment is enough to see it.
    QTest::qWait(300);
    QCOMPARE(dialogs.messages.size(), 1);
    // What came before the unplug reached the console; nothing was applied.
    QVERIFY(window->link()->console()->text().startsWith(kBanner));
    QCOMPARE(window->montarConfig(), before);
}

void TestWindowBoard::debugConnectionShowsBootLines()
{
    BoardSimOptions options;
    options.record = kBoardRecord;
    Desk desk(options);
    setUp(desk);
    if (QTest::currentTestFailed())
        return;
    auto &[sim, dialogs, window, data] = desk;
    Q_UNUSED(data);
    const std::optional<QByteArray> before = window->montarConfig();

    window->menuDebugSerialClick();
    auto *console = child<colvetra::Console>(*window, "console");
    auto *debug = child<QAbstractButton>(*window, "btDebug");
    QVERIFY(console->isVisible());
    QVERIFY(debug->isVisible());

    window->btDebugClick();
    QCOMPARE(dialogs.errors, QStringList());
    QVERIFY(window->link()->debugPort()->isOpen());
    QCOMPARE(window->link()->debugPort()->property("baudRate").toInt(), 115200);
    QCOMPARE(window->link()->debugPort()->device(), sim.devicePath());
    QVERIFY(!window->link()->boardPort()->isOpen());
    QCOMPARE(debug->text(), QStringLiteral("Desconectar"));

    // The whole boot output, the banner and the record line among it, and nothing else.
    const QString boot = QString::fromLatin1(sim.bootOutput());
    QVERIFY(boot.startsWith(kBanner + QStringLiteral("\r\n") + QString::fromLatin1(kBoardRecord)));
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->console()->text(), boot, 3000);
    QVERIFY(console->toPlainText().contains(kBanner));
    QVERIFY(console->toPlainText().contains(QString::fromLatin1(kBoardRecord)));
    QVERIFY(sim.isPortOpen());
    QCOMPARE(sim.log().opens, 1);

    // Watching is not reading: the connection stays open, the settings stay as they were.
    QVERIFY(window->link()->debugPort()->isOpen());
    QCOMPARE(debug->text(), QStringLiteral("Desconectar"));
    QCOMPARE(window->montarConfig(), before);
    QCOMPARE(dialogs.messages, QStringList());
    QVERIFY(child<QLabel>(*window, "lblOcupado")->isHidden());
}

// The adapter is unplugged in the middle of the boot lines and plugged back: a new board on a
// path the test controls (a link it points at the simulator's device). The console says so
// and goes on with no click, no box and no restart of the board from the program.
void TestWindowBoard::debugConnectionComesBack()
{
    QTemporaryDir dir;
    const QString adapter = dir.filePath(QStringLiteral("adaptador"));
    BoardSimOptions first;
    first.hangUpAfter = 30;
    BoardSim unplugged(first);
    QVERIFY2(unplugged.start(), qPrintable(unplugged.errorString()));
    QVERIFY(QFile::link(unplugged.devicePath(), adapter));
    RecordingDialogs dialogs;
    const std::unique_ptr<TfrmPrincipal> window = makeWindow(adapter, dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->menuDebugSerialClick();
    window->btDebugClick();
    QVERIFY(window->link()->debugPort()->isOpen());

    const QString lost =
        QStringLiteral("--- porta %1 desconectada; aguardando... ---").arg(adapter);
    QTRY_VERIFY_WITH_TIMEOUT(unplugged.hasHungUp(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window->link()->console()->text().contains(lost), 5000);
    // Tries go on while the device is away.
    QTest::qWait(1500);
    QVERIFY(!window->link()->debugPort()->isOpen());

    BoardSimOptions second;
    second.record = kBoardRecord;
    BoardSim back(second);
    QVERIFY2(back.start(), qPrintable(back.errorString()));
    QVERIFY(QFile::remove(adapter));
    QVERIFY(QFile::link(back.devicePath(), adapter));

    const QString boot = QString::fromLatin1(back.bootOutput());
    QTRY_VERIFY_WITH_TIMEOUT(window->link()->console()->text().endsWith(boot), 10000);
    QCOMPARE(window->link()->console()->text(),
             QString::fromLatin1(unplugged.bootOutput().left(30)) + QStringLiteral("\r\n") + lost +
                 QStringLiteral("\r\n--- reconectado ---\r\n") + boot);
    QCOMPARE(back.log().opens, 1);
    QVERIFY(window->link()->debugPort()->isOpen());
    QCOMPARE(child<QAbstractButton>(*window, "btDebug")->text(), QStringLiteral("Desconectar"));
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(dialogs.errors, QStringList());
}

QTEST_MAIN(TestWindowBoard)
#include "tst_windowboard.moc"
