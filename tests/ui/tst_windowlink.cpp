// The board link seen from the window: "Ler Placa" fills the controls from the board's boot
// output, "Gravar Placa" sends "[" and then the window's record, and the debug connection
// shows the board's output at 115200 baud.

#include "consolebuffer.h"
#include "guard.h"
#include "readcycle.h"
#include "windowundertest.h"
#include "writecycle.h"

#include <QAbstractButton>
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
    void writeSendsBracketThenTheRecord();
    void writeRefusedByPassword();
    void debugConnection();
    void debugOpenFailure();
    void unpluggedAdapters();

private:
    static const QByteArray kRecord;
};

const QByteArray TestWindowLink::kRecord =
    "11PY2ABC    4586133021711200124111120012340459182110001";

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
    t.window().console()->append("old\r\n");

    t.window().btLerPlacaClick();
    QVERIFY(t.port1->isOpen());
    QCOMPARE(t.port1->device(), QStringLiteral("ttyUSB1"));
    QCOMPARE(t.port1->log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    auto *status = t.find<QLabel>("Label12");
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("Lendo.."));
    QVERIFY(!buttonsEnabled(t));
    QCOMPARE(t.window().console()->text(), QString());

    // The board's boot lines arrive in pieces; its record is the second line.
    t.port1->receive("COLVETRA 1 - Controladora\r\n" + kRecord.left(20));
    t.port1->receive(kRecord.mid(20) + "\r\nPronta.\r\n");
    t.window().connectTimer();

    QCOMPARE(t.window().montarConfig().value(), kRecord);
    QVERIFY(!t.port1->isOpen());
    QVERIFY(status->isHidden());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.dialogs.messages.isEmpty());
    // The console keeps the board's output, also on screen.
    QVERIFY(t.find<QPlainTextEdit>("Memo1")->toPlainText().contains("Pronta."));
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
        t.window().connectTimer();
    QVERIFY(t.dialogs.messages.isEmpty());
    t.window().connectTimer();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral(
                 "Sem comunicação com a controladora nesta porta serial!\nVerifique as conexões "
                 "usb/serial, verifique se ela está ligada e verifique se a porta de conexão é a "
                 "correta.\n\nPorta Utilizada: ttyUSB0")});
    QVERIFY(!t.port1->isOpen());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("Label12")->isHidden());
    QCOMPARE(t.window().console()->text(), QString());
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
    auto *status = t.find<QLabel>("Label12");
    QVERIFY(status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("Lendo.."));
    QVERIFY(!t.window().readCycle()->connectClock()->isActive());
    QVERIFY(!aborted);
}

void TestWindowLink::writeSendsBracketThenTheRecord()
{
    WindowUnderTest t;
    t.window().carregarConfig(kRecord);
    // The board acknowledges "[" and takes the record; its answer arrives between ticks.
    t.port1->onWrite = [&](const QByteArray &data) {
        if (data == "[")
            QTimer::singleShot(0, t.port1, [&] { t.port1->receive("RXCfgOK\r\n"); });
    };

    t.window().btGravarPlacaClick();
    QVERIFY(t.port1->isOpen());
    auto *status = t.find<QLabel>("Label12");
    QCOMPARE(status->text(), QStringLiteral("Gravando.."));
    QVERIFY(!status->isHidden());
    QVERIFY(!buttonsEnabled(t));

    t.window().gravarConfTimer(); // 0 -> 1
    QCOMPARE(t.port1->written(), QByteArray());
    t.window().gravarConfTimer(); // "["
    QCOMPARE(t.port1->written(), QByteArray("["));
    QVERIFY(t.dialogs.messages.isEmpty());
    QCoreApplication::processEvents(); // the answer
    QVERIFY(t.window().console()->text().contains("RXCfgOK"));
    t.window().gravarConfTimer(); // sees the answer: the record goes out
    QCOMPARE(t.port1->written(), "[" + kRecord);
    QCOMPARE(t.dialogs.messages, QStringList{QStringLiteral("Novas configurações gravadas!")});
    QVERIFY(status->isHidden());

    t.window().disconnectTimer();
    QVERIFY(!t.port1->isOpen());
    QVERIFY(buttonsEnabled(t));
    QCOMPARE(t.port1->written(), "[" + kRecord);
}

void TestWindowLink::writeRefusedByPassword()
{
    WindowUnderTest t;
    t.find<QLineEdit>("edtSenha")->setText("123");
    t.window().btGravarPlacaClick();
    t.port1->receive("RXCfgOK\r\n");
    t.window().gravarConfTimer();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!")});
    QCOMPARE(t.port1->written(), QByteArray());
    t.window().disconnectTimer();
    QVERIFY(!t.port1->isOpen());
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("Label12")->isHidden());
}

void TestWindowLink::debugConnection()
{
    WindowUnderTest t("ttyACM0,ttyUSB3");
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    t.window().MenuItem3Click();
    t.find<QComboBox>("cmbSerial")->setCurrentIndex(1);
    t.window().console()->append("earlier\r\n");

    auto *debug = t.find<QAbstractButton>("btDebug");
    QTest::mouseClick(debug, Qt::LeftButton);
    QCOMPARE(t.baudRates.value(1), 115200);
    QVERIFY(t.port2->isOpen());
    QVERIFY(!t.port1->isOpen());
    QCOMPARE(t.port2->device(), QStringLiteral("ttyUSB3"));
    QCOMPARE(t.port2->log(), (QStringList{"open", "dtr1", "rts1", "dtr0", "rts0"}));
    QVERIFY(!debug->isEnabled());
    QCOMPARE(t.window().console()->text(), QString());

    t.port2->receive("DEBUG: ini");
    t.port2->receive("cio\r\nRX ok\r\n");
    QCOMPARE(t.find<QPlainTextEdit>("Memo1")->toPlainText(),
             QStringLiteral("DEBUG: inicio\nRX ok\n"));
    QVERIFY(t.dialogs.errors.isEmpty());
}

void TestWindowLink::debugOpenFailure()
{
    WindowUnderTest t("");
    t.window().MenuItem3Click();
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
    // The debug connection loses its adapter: told once, and "Conectar" works again.
    t.window().btDebugClick();
    QVERIFY(!t.find<QAbstractButton>("btDebug")->isEnabled());
    t.port2->unplug("Adaptador desconectado");
    QCOMPARE(t.dialogs.messages, QStringList{"Adaptador desconectado"});
    QVERIFY(t.find<QAbstractButton>("btDebug")->isEnabled());

    // During a read: the cycle ends as its other ends do, and says why once.
    t.dialogs.messages.clear();
    t.window().btLerPlacaClick();
    t.port1->unplug("Adaptador desconectado");
    QCOMPARE(t.dialogs.messages, QStringList{"Adaptador desconectado"});
    QVERIFY(buttonsEnabled(t));
    QVERIFY(t.find<QLabel>("Label12")->isHidden());
    QVERIFY(!t.window().readCycle()->isRunning());
}

QTEST_MAIN(TestWindowLink)
#include "tst_windowlink.moc"
