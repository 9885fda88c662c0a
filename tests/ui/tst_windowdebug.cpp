// The debug connection and the console's running log in the window: one button opens and
// closes the connection; a lost one is said in the console (no box) and comes back by itself
// with no restart and nothing cleared, until "Desconectar" or another port is picked; the
// console's context menu starts and stops a log that gets what arrives, and a log that
// cannot be written stops with a message while the console goes on.

#include "boardlink.h"
#include "console.h"
#include "consolebuffer.h"
#include "consolelog.h"
#include "consolelogger.h"
#include "nofilegrowth.h"
#include "portcombobox.h"
#include "windowundertest.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using State = colvetra::BoardLink::DebugState;

namespace {

const QString kLost = QStringLiteral("--- porta ttyUSB0 desconectada; aguardando... ---");
const QString kBack = QStringLiteral("--- reconectado ---");

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The window with the console shown and the debug connection open on ttyUSB0.
struct Watching : WindowUnderTest {
    explicit Watching(const QString &listed = QStringLiteral("ttyUSB0")) : WindowUnderTest(listed)
    {
        window().menuDebugSerialClick();
        window().btDebugClick();
        port2->receive("DEBUG: inicio\r\n");
        port2->clearLog();
    }
    QAbstractButton *button() { return find<QAbstractButton>("btDebug"); }
    // The console's context menu as a right click makes it, and one of its items.
    QAction *menuItem(const char *name)
    {
        m_menu.reset(find<colvetra::Console>("console")->createContextMenu());
        return m_menu->findChild<QAction *>(QString::fromLatin1(name));
    }

private:
    std::unique_ptr<QMenu> m_menu;
};

} // namespace

class TestWindowDebug : public QObject {
    Q_OBJECT
private slots:
    void buttonOpensAndCloses();
    void lostConnectionComesBack();
    void desconectarStopsTheWait();
    void pickingAnotherPortStopsTheWait();
    void logFromTheContextMenu();
    void logStampsWhenAsked();
    void logThatCannotBeWrittenStops();
    void logRefusesWhatIsNoFile();
};

void TestWindowDebug::buttonOpensAndCloses()
{
    Watching t;
    QCOMPARE(t.button()->text(), QStringLiteral("Desconectar"));
    QVERIFY(t.button()->isEnabled());
    QTest::mouseClick(t.button(), Qt::LeftButton);
    QVERIFY(!t.port2->isOpen());
    QCOMPARE(t.port2->log(), QStringList{"close"});
    QCOMPARE(t.button()->text(), QStringLiteral("Conectar"));
    QCOMPARE(t.window().link()->debugState(), State::Closed);

    // And opens again as at first: console cleared, the board restarted.
    QTest::mouseClick(t.button(), Qt::LeftButton);
    QVERIFY(t.port2->isOpen());
    QCOMPARE(t.port2->count("rts0"), 1);
    QCOMPARE(t.window().link()->console()->text(), QString());
    QVERIFY(t.dialogs.messages.isEmpty());
    QVERIFY(t.dialogs.errors.isEmpty());
}

void TestWindowDebug::lostConnectionComesBack()
{
    Watching t;
    t.port2->unplug(QStringLiteral("Adaptador desconectado"));
    QCoreApplication::sendPostedEvents();
    QVERIFY(t.dialogs.messages.isEmpty());
    QCOMPARE(t.window().link()->console()->text(), "DEBUG: inicio\r\n" + kLost + "\r\n");
    QCOMPARE(t.button()->text(), QStringLiteral("Desconectar"));
    QTimer *retry = t.window().link()->debugRetryTimer();
    QVERIFY(retry->isActive());
    QCOMPARE(retry->interval(), 1000);

    // Not back yet: nothing more said.
    t.port2->setOpenError(QStringLiteral("Could not open device /dev/ttyUSB0\nNão encontrado"));
    t.window().link()->retryDebug();
    QCoreApplication::sendPostedEvents();
    QVERIFY(t.dialogs.messages.isEmpty());
    QVERIFY(t.dialogs.errors.isEmpty());

    // Back: no reset pulse, the console kept, the output goes on.
    t.port2->setOpenError(QString());
    t.port2->clearLog();
    t.window().link()->retryDebug();
    QVERIFY(t.port2->isOpen());
    QCOMPARE(t.port2->log(), QStringList{"open"});
    t.port2->receive("RX ok\r\n");
    QCOMPARE(t.find<colvetra::Console>("console")->toPlainText(),
             "DEBUG: inicio\n" + kLost + "\n" + kBack + "\nRX ok\n");
    QCOMPARE(t.button()->text(), QStringLiteral("Desconectar"));
    QCoreApplication::sendPostedEvents();
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestWindowDebug::desconectarStopsTheWait()
{
    Watching t;
    t.port2->unplug(QStringLiteral("Adaptador desconectado"));
    QTest::mouseClick(t.button(), Qt::LeftButton);
    QCOMPARE(t.button()->text(), QStringLiteral("Conectar"));
    QVERIFY(!t.window().link()->debugRetryTimer()->isActive());
    t.window().link()->retryDebug();
    QVERIFY(!t.port2->isOpen());
    QCoreApplication::sendPostedEvents();
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestWindowDebug::pickingAnotherPortStopsTheWait()
{
    Watching t(QStringLiteral("ttyUSB0,ttyUSB1"));
    auto *ports = t.find<colvetra::PortComboBox>("cmbSerial");
    t.port2->unplug(QStringLiteral("Adaptador desconectado"));

    // The list refreshed without the unplugged adapter is no choice of the user's.
    t.ports = QStringLiteral("ttyUSB1");
    emit ports->aboutToShowPopup();
    QCOMPARE(t.window().link()->debugState(), State::Waiting);
    // The same port picked again changes nothing either.
    t.ports = QStringLiteral("ttyUSB0,ttyUSB1");
    emit ports->aboutToShowPopup();
    ports->setCurrentIndex(0);
    emit ports->activated(0);
    QCOMPARE(t.window().link()->debugState(), State::Waiting);

    ports->setCurrentIndex(1);
    emit ports->activated(1);
    QCOMPARE(t.window().link()->debugState(), State::Closed);
    QVERIFY(!t.window().link()->debugRetryTimer()->isActive());
    QCOMPARE(t.button()->text(), QStringLiteral("Conectar"));
}

void TestWindowDebug::logFromTheContextMenu()
{
    Watching t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("placa.log"));

    QAction *start = t.menuItem("registrarArquivo");
    QVERIFY(start);
    QCOMPARE(start->text(), QStringLiteral("Registrar em Arquivo..."));
    QVERIFY(start->isEnabled());
    QVERIFY(!start->isChecked());
    QVERIFY(!t.menuItem("pararRegistro")->isEnabled());

    t.dialogs.fileNames << path;
    t.menuItem("registrarArquivo")->trigger();
    QVERIFY(t.window().consoleLogger()->log());
    QVERIFY(t.window().link()->console()->text().endsWith(
        QStringLiteral("--- registrando em %1 ---\r\n").arg(path)));
    // The menu shows that a log runs.
    QVERIFY(t.menuItem("registrarArquivo")->isChecked());
    QVERIFY(!t.menuItem("registrarArquivo")->isEnabled());
    QVERIFY(t.menuItem("pararRegistro")->isEnabled());

    // What arrives from now on, as received, and the lines of a lost connection.
    t.port2->receive("RX o");
    t.port2->receive("k\r\n");
    t.port2->unplug(QStringLiteral("Adaptador desconectado"));
    t.window().link()->retryDebug();
    t.port2->receive("TX\r\n");
    t.window().consoleLogger()->log()->flush(); // as its timer does every second
    const QByteArray logged = "RX ok\r\n" + kLost.toUtf8() + "\n" + kBack.toUtf8() + "\nTX\r\n";
    QCOMPARE(contents(path), logged);

    t.menuItem("pararRegistro")->trigger();
    QVERIFY(!t.window().consoleLogger()->log());
    QVERIFY(t.window().link()->console()->text().endsWith(
        QStringLiteral("--- registro em %1 encerrado ---\r\n").arg(path)));
    t.port2->receive("depois\r\n");
    QCoreApplication::processEvents();
    QCOMPARE(contents(path), logged);
    QVERIFY(!t.menuItem("registrarArquivo")->isChecked());
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestWindowDebug::logStampsWhenAsked()
{
    Watching t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("placa.log"));
    // "Mostrar Horário" in the console's menu stamps the log as it stamps the console.
    QAction *stamps = t.menuItem("mostrarHorario");
    QVERIFY(stamps);
    stamps->trigger();
    t.dialogs.fileNames << path;
    t.menuItem("registrarArquivo")->trigger();
    t.port2->receive("RX ok\r\nTX ok\r\n");
    t.window().consoleLogger()->log()->flush();
    const QString logged = QString::fromUtf8(contents(path));
    const QRegularExpression stamped(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d RX "
                       "ok\\r\\n\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d TX ok\\r\\n$"));
    QVERIFY2(stamped.match(logged).hasMatch(), qPrintable(logged));
    // The console's own text carries no stamps.
    QVERIFY(t.window().link()->console()->text().endsWith("RX ok\r\nTX ok\r\n"));
}

void TestWindowDebug::logThatCannotBeWrittenStops()
{
    Watching t;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("placa.log"));
    t.dialogs.fileNames << path;
    t.menuItem("registrarArquivo")->trigger();
    t.port2->receive("RX ok\r\n");
    {
        const NoFileGrowth full;
        t.window().consoleLogger()->log()->flush();
    }
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.messages.first().contains(path), qPrintable(t.dialogs.messages.first()));
    QVERIFY(t.dialogs.messages.first().contains(QStringLiteral("o console continua")));
    QVERIFY(!t.window().consoleLogger()->log());
    QVERIFY(t.window().link()->console()->text().contains(
        QStringLiteral("--- registro em %1 interrompido ---").arg(path)));
    QVERIFY(t.menuItem("registrarArquivo")->isEnabled());

    // The console and the connection go on.
    QVERIFY(t.port2->isOpen());
    t.port2->receive("TX ok\r\n");
    QVERIFY(t.window().link()->console()->text().endsWith("TX ok\r\n"));
    QCOMPARE(t.window().link()->debugState(), State::Open);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages.size(), 1);
}

void TestWindowDebug::logRefusesWhatIsNoFile()
{
    Watching t;
    t.dialogs.fileNames << QStringLiteral("/dev/null");
    t.menuItem("registrarArquivo")->trigger();
    QVERIFY(!t.window().consoleLogger()->log());
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY(t.dialogs.messages.first().contains(QStringLiteral("/dev/null")));
    QVERIFY(t.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestWindowDebug)
#include "tst_windowdebug.moc"
