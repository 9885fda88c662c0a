// The window as a Windows program, run under Wine by tst_wine with a board behind ser2net:
// it lists the system's COM ports, takes the board's address through "Porta Remota...", and
// "Ler Placa" fills it from the board. Its picture is saved where COLVETRA_PICTURE says.
// Run alone it has no board, so it skips.

#include "boardlink.h"
#include "frmprincipal.h"
#include "portcombobox.h"
#include "recordingdialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvetra;

namespace {

template <typename T> T *child(QObject &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

bool idle(TfrmPrincipal &window)
{
    return child<QAbstractButton>(window, "btLerPlaca")->isEnabled() &&
           child<QAbstractButton>(window, "btGravarPlaca")->isEnabled();
}

QStringList listed(const PortComboBox &ports)
{
    QStringList names;
    for (int i = 0; i < ports.count(); ++i)
        names << ports.itemText(i);
    return names;
}

} // namespace

class TestWinWindow : public QObject {
    Q_OBJECT
private slots:
    void readThroughRemotePort();
};

void TestWinWindow::readThroughRemotePort()
{
    const QString address = qEnvironmentVariable("COLVETRA_REMOTE_ADDRESS");
    if (address.isEmpty())
        QSKIP("run by tst_wine, which serves a board for it");
    QFile expectedFile(qEnvironmentVariable("COLVETRA_EXPECTED_RECORD"));
    QVERIFY2(expectedFile.open(QIODevice::ReadOnly), qPrintable(expectedFile.fileName()));
    const QByteArray expected = expectedFile.readAll();

    // The window as the program makes it: the system's own ports, real message boxes only
    // where the test answers for the user.
    RecordingDialogs dialogs;
    QTemporaryDir data;
    TfrmPrincipal::Dependencies dependencies;
    dependencies.dialogs = &dialogs;
    dependencies.settingsFile = data.filePath(QStringLiteral("colvetra.ini"));
    TfrmPrincipal window(dependencies);
    window.link()->setBackupFolder(data.filePath(QStringLiteral("backups")));
    window.link()->setHistoryRoot(data.filePath(QStringLiteral("history")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *ports = child<PortComboBox>(window, "cmbSerial");
    const QStringList system = listed(*ports);
    const QString comPort = qEnvironmentVariable("COLVETRA_EXPECTED_PORT");
    if (!comPort.isEmpty())
        QVERIFY2(system.contains(comPort), qPrintable(system.join(QLatin1Char(','))));

    dialogs.textAnswers << address;
    QAction *item = nullptr;
    for (QAction *action : child<QMenu>(window, "menuArquivo")->actions()) {
        if (action->text() == QStringLiteral("Porta Remota..."))
            item = action;
    }
    QVERIFY(item);
    item->trigger();
    QCOMPARE(ports->currentText(), address);
    QCOMPARE(listed(*ports), system + QStringList{address});

    QVERIFY(window.montarConfig() != expected);
    QTest::mouseClick(child<QAbstractButton>(window, "btLerPlaca"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(idle(window), 30000);
    QCOMPARE(dialogs.errors, QStringList());
    QCOMPARE(dialogs.messages, QStringList());
    QCOMPARE(child<QLineEdit>(window, "edtIndicativo")->text(), QStringLiteral("PY0XYZ"));
    QCOMPARE(window.montarConfig(), std::optional<QByteArray>(expected));

    const QString picture = qEnvironmentVariable("COLVETRA_PICTURE");
    if (!picture.isEmpty())
        QVERIFY2(window.grab().save(picture), qPrintable(picture));
}

QTEST_MAIN(TestWinWindow)
#include "tst_winwindow.moc"
