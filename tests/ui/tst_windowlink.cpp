// The board link seen from the window: "Ler Placa" fills the controls from the board's boot
// output, "Gravar Placa" sends "[" and then the window's record, and the debug connection
// shows the board's output at 115200 baud.

#include "boardlink.h"
#include "console.h"
#include "consolebuffer.h"
#include "guard.h"
#include "linkharness.h"
#include "readcycle.h"
#include "testdata.h"
#include "windowundertest.h"
#include "writecycle.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

class TestWindowLink : public QObject {
    Q_OBJECT
private slots:
    void readFillsTheWindow();
    void readWithRealTimer();
    void readGivesUp();
    void readOpenFailureReachesTheErrorDialog();
    void writeIsConfirmedByTheBoard();
    void writeRefusedByPassword();
    void writeRefusedBeforeTheBoardIsTouched_data();
    void writeRefusedBeforeTheBoardIsTouched();
    void backupsOpenFromTheMenu();
    void debugConnection();
    void debugOpenFailure();
    void unpluggedAdapters();

private:
    static const QByteArray kRecord;
};

const QByteArray TestWindowLink::kRecord = testData(QStringLiteral("distinct.record"));

namespace {
// Both action buttons together: true when both are enabled, false when both are disabled; a
// pair out of step fails the test that asked.
bool buttonsEnabled(WindowUnderTest &t)
{
    const bool read = t.find<QAbstractButton>("btLerPlaca")->isEnabled();
    const bool write = t.find<QAbstractButton>("btGravarPlaca")->isEnabled();
    if (read != write)
        QTest::qFail("btLerPlaca and btGravarPlaca differ", __FILE__, __LINE__);
    return read;
}
} // namespace

void TestWindowLink::readFillsTheWindow()
{
    WindowUnderTest t("ttyUSB0,ttyUSB1");
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    t.find<QComboBox>("cmbSerial")->setCurrentIndex(1);
    t.window().link()->console()->append("old\r\n");

    t.window().btLerPlacaClick();
    QVERIFY(t.port1->isOpen());
    QCOMPARE(t.port1->device(), QStringLiteral("ttyUSB1"));
    QCOMPARE(t.port1->log(), (QStringList{"open", "dtr0", "rts0", "dtr1", "rts1", "dtr0", "rts0"}));
    auto *status = t.find<QLabel>("lblOcupado");
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("Lendo.."));
    QVERIFY(!buttonsEnabled(t));
    QCOMPARE(t.window().link()->console()->text(), QString());

    // The board's boot lines arrive in pieces; its record is the second line.
    t.port1->receive("COLVETRA 1 - Controladora\r\n" + kRecord.left(20));
    t.port1->receive(kRecord.mid(20) + "\r\nPronta.\r\n");
    t.window().link()->readCycle()->connectTimer();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(t.window().montarConfig().value(), kRecord);
    QVERIFY(!t.port1->isOpen());
    QVERIFY(status->isHidden());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.dialogs.messages.isEmpty());
    // The console keeps the board's output, also on screen.
    QVERIFY(t.find<colvetra::Console>("console")->toPlainText().contains("Pronta."));
}

void TestWindowLink::readWithRealTimer()
{
    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    t.window().btLerPlacaClick();
    t.port1->receive("boot\r\n" + kRecord + "\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(!t.port1->isOpen(), 3000);
    QCOMPARE(t.find<QLineEdit>("edtIndicativo")->text(), QStringLiteral("PY2ABC"));
    QVERIFY(buttonsEnabled(t));
}

void TestWindowLink::readGivesUp()
{
    WindowUnderTest t;
    t.window().btLerPlacaClick();
    t.port1->receive("a record only as the first line is never taken\r\n");
    for (int tick = 0; tick < 4; ++tick)
        t.window().link()->readCycle()->connectTimer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(t.dialogs.messages.isEmpty());
    t.window().link()->readCycle()->connectTimer();
    QVERIFY(t.dialogs.messages.isEmpty()); // shown once the tick has ended
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral(
                 "Sem comunicação com a controladora nesta porta serial!\nVerifique as conexões "
                 "usb/serial, verifique se ela está ligada e verifique se a porta de conexão é a "
                 "correta.\n\nPorta Utilizada: ttyUSB0")});
    QVERIFY(!t.port1->isOpen());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("lblOcupado")->isHidden());
    QCOMPARE(t.window().link()->console()->text(), QString());
}

void TestWindowLink::readOpenFailureReachesTheErrorDialog()
{
    WindowUnderTest t;
    bool aborted = false;
    colvetra::Guard::setAbortHook([&] { aborted = true; });
    const QString cause = "Could not open device /dev/ttyUSB0\nO adaptador não foi encontrado";
    t.port1->setOpenError(cause);
    t.window().btLerPlacaClick();
    colvetra::Guard::setAbortHook(nullptr);

    QCOMPARE(t.dialogs.errors, QStringList{colvetra::Guard::errorText(cause)});
    QVERIFY(buttonsEnabled(t));
    auto *status = t.find<QLabel>("lblOcupado");
    QVERIFY(status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("Lendo.."));
    QVERIFY(!t.window().link()->readCycle()->connectClock()->isActive());
    QVERIFY(!aborted);
}

void TestWindowLink::writeIsConfirmedByTheBoard()
{
    WindowUnderTest t;
    colvetra::FakeBoard board;
    board.record = testData(QStringLiteral("default.record"));
    board.attach(t.port1);
    t.window().carregarConfig(kRecord);

    t.window().btGravarPlacaClick();
    QVERIFY(t.port1->isOpen());
    auto *status = t.find<QLabel>("lblOcupado");
    QCOMPARE(status->text(), QStringLiteral("Gravando.."));
    QVERIFY(!status->isHidden());
    QVERIFY(!buttonsEnabled(t));

    colvetra::WriteCycle *cycle = t.window().link()->writeCycle();
    cycle->gravarConfTimer(); // 0 -> 1
    QCOMPARE(t.port1->written(), QByteArray());
    cycle->gravarConfTimer(); // "["
    QCOMPARE(t.port1->written(), QByteArray("["));
    QCoreApplication::sendPostedEvents(); // the board's answer
    cycle->gravarConfTimer();             // sees it: the record goes out
    QCOMPARE(t.port1->written(), "[" + kRecord);
    cycle->disconnectTimer(); // the closing restart, then the board is read back
    QCoreApplication::sendPostedEvents();
    // Nothing is reported, and the window waits, until the board printed the record back.
    QVERIFY(t.dialogs.messages.isEmpty());
    QVERIFY(!status->isHidden());
    QVERIFY(!buttonsEnabled(t));
    cycle->verifyTimer(); // a second later, the board restarted again
    QVERIFY(t.dialogs.messages.isEmpty());
    cycle->verifyTimer(); // and it printed the record
    QCoreApplication::sendPostedEvents();

    QCOMPARE(board.record, kRecord);
    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(t.dialogs.messages.first().section('\n', 0, 0),
             QStringLiteral("Novas configurações gravadas!"));
    QVERIFY(t.dialogs.messages.first().contains(t.window().link()->writeCycle()->backupPath()));
    QVERIFY(!t.port1->isOpen());
    QVERIFY(status->isHidden());
    QVERIFY(buttonsEnabled(t));
}

void TestWindowLink::writeRefusedByPassword()
{
    WindowUnderTest t;
    colvetra::FakeBoard board;
    board.record = kRecord;
    board.attach(t.port1);
    t.window().btGravarPlacaClick();
    // The password is emptied while the board restarts: nothing goes out after "[".
    t.find<QLineEdit>("edtSenha")->setText("123");
    for (int tick = 0; tick < 3; ++tick) {
        QCoreApplication::sendPostedEvents();
        t.window().link()->writeCycle()->gravarConfTimer();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!")});
    QCOMPARE(t.port1->written(), QByteArray("["));
    t.window().link()->writeCycle()->disconnectTimer();
    QVERIFY(!t.port1->isOpen());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("lblOcupado")->isHidden());
}

void TestWindowLink::writeRefusedBeforeTheBoardIsTouched_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("loaded"); // from a file (verbatim), or typed

    QTest::newRow("three digits typed") << QByteArray("123") << false;
    // A file may hold what no DTMF keypad can send: it loads and shows, but is not sent.
    QTest::newRow("a letter, from a file") << QByteArray("12a4") << true;
    QTest::newRow("a blank, from a file") << QByteArray("123 ") << true;
    QTest::newRow("a minus sign, from a file") << QByteArray("-123") << true;
}

// A record that cannot be built is refused at the click: the port stays closed, the console
// and the status label as they were.
void TestWindowLink::writeRefusedBeforeTheBoardIsTouched()
{
    QFETCH(QByteArray, password);
    QFETCH(bool, loaded);

    WindowUnderTest t;
    if (loaded) {
        QByteArray record = kRecord;
        record.replace(45, 4, password);
        t.window().carregarConfig(record);
        QCOMPARE(t.find<QLineEdit>("edtSenha")->text(), QString::fromLatin1(password));
    } else {
        t.find<QLineEdit>("edtSenha")->setText(QString::fromLatin1(password));
    }
    t.window().link()->console()->clear();
    t.window().link()->console()->append("saída anterior\r\n");
    t.window().btGravarPlacaClick();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!")});
    QVERIFY(t.port1->log().isEmpty());
    QVERIFY(t.find<QLabel>("lblOcupado")->isHidden());
    QVERIFY(buttonsEnabled(t));
    QCOMPARE(t.window().link()->console()->text(), QStringLiteral("saída anterior\r\n"));
}

void TestWindowLink::backupsOpenFromTheMenu()
{
    WindowUnderTest t;
    auto *item = t.window().findChild<QAction *>("menuAbrirCopia");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Abrir Cópia de Segurança..."));
    item->trigger();
    QCOMPARE(t.dialogs.openFolders, QStringList{t.window().link()->backupFolder()});
    QCOMPARE(t.dialogs.fileDialogCalls.size(), 1);
    QVERIFY(t.dialogs.fileDialogCalls.first().startsWith("open|"));
}

void TestWindowLink::debugConnection()
{
    WindowUnderTest t("ttyACM0,ttyUSB3");
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    t.window().menuDebugSerialClick();
    t.find<QComboBox>("cmbSerial")->setCurrentIndex(1);
    t.window().link()->console()->append("earlier\r\n");

    auto *debug = t.find<QAbstractButton>("btDebug");
    QTest::mouseClick(debug, Qt::LeftButton);
    QCOMPARE(t.baudRates.value(1), 115200);
    QVERIFY(t.port2->isOpen());
    QVERIFY(!t.port1->isOpen());
    QCOMPARE(t.port2->device(), QStringLiteral("ttyUSB3"));
    QCOMPARE(t.port2->log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    // The same button closes it.
    QVERIFY(debug->isEnabled());
    QCOMPARE(debug->text(), QStringLiteral("Desconectar"));
    QCOMPARE(t.window().link()->console()->text(), QString());

    t.port2->receive("DEBUG: ini");
    t.port2->receive("cio\r\nRX ok\r\n");
    QCOMPARE(t.find<colvetra::Console>("console")->toPlainText(),
             QStringLiteral("DEBUG: inicio\nRX ok\n"));
    QVERIFY(t.dialogs.errors.isEmpty());
}

void TestWindowLink::debugOpenFailure()
{
    WindowUnderTest t("");
    t.window().menuDebugSerialClick();
    t.port2->setOpenError("Could not open device \nNenhuma porta escolhida");
    t.window().btDebugClick();
    QCOMPARE(t.dialogs.errors.size(), 1);
    QVERIFY(t.dialogs.errors[0].startsWith("Could not open device"));
    QVERIFY(t.find<QAbstractButton>("btDebug")->isEnabled());
    QVERIFY(!t.port2->isOpen());
}

void TestWindowLink::unpluggedAdapters()
{
    WindowUnderTest t;
    // The debug connection loses its adapter: said in the console, no box, and it waits for
    // the adapter to come back.
    t.window().btDebugClick();
    t.port2->unplug("Adaptador desconectado");
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages, QStringList());
    QVERIFY(t.window().link()->console()->text().endsWith(
        "--- porta ttyUSB0 desconectada; aguardando... ---\r\n"));
    QCOMPARE(t.find<QAbstractButton>("btDebug")->text(), QStringLiteral("Desconectar"));

    // During a read: the cycle ends as its other ends do, and says why once.
    t.dialogs.messages.clear();
    t.window().btLerPlacaClick();
    t.port1->unplug("Adaptador desconectado");
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages, QStringList{"Adaptador desconectado"});
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("lblOcupado")->isHidden());
    QVERIFY(!t.window().link()->readCycle()->isRunning());
}

QTEST_MAIN(TestWindowLink)
#include "tst_windowlink.moc"
