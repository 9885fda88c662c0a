// The window's "Arquivo › Porta Remota...": an address joins the port list for the run (after
// a question when it is plain and beyond this machine), and Ler Placa and Gravar Placa work on
// it as on an adapter, against ser2net over TLS with the board simulator behind it (both at a
// quarter of the board's timings).

#include "boardlink.h"
#include "boardsim.h"
#include "frmprincipal.h"
#include "portcombobox.h"
#include "quickboard.h"
#include "recordingdialogs.h"
#include "remoteoptions.h"
#include "remoteserialport.h"
#include "ser2netserver.h"
#include "siteboard.h"
#include "testauthority.h"
#include "testdata.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvetra;

namespace {

const QString kItem = QStringLiteral("Porta Remota...");

template <typename T> T *child(QObject &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

bool idle(TfrmPrincipal &window)
{
    return child<QAbstractButton>(window, "btLerPlaca")->isEnabled() &&
           child<QAbstractButton>(window, "btGravarPlaca")->isEnabled();
}

// The window as the program makes it, with its real ports, on a machine with no adapter.
struct Window {
    // A settings file of the test's own, or one another window used before.
    explicit Window(const QString &settingsFile = QString())
    {
        TfrmPrincipal::Dependencies dependencies;
        dependencies.dialogs = &dialogs;
        dependencies.listPorts = [] { return QString(); };
        dependencies.timing = quickTiming();
        dependencies.settingsFile =
            settingsFile.isEmpty() ? data.filePath(QStringLiteral("colvetra.ini")) : settingsFile;
        window = std::make_unique<TfrmPrincipal>(dependencies);
        window->link()->setBackupFolder(data.filePath(QStringLiteral("backups")));
        ports = child<PortComboBox>(*window, "cmbSerial");
    }
    // Chooses "Porta Remota..." in the Arquivo menu, as the user would.
    void addRemotePort()
    {
        QAction *item = nullptr;
        for (QAction *action : child<QMenu>(*window, "menuArquivo")->actions()) {
            if (action->text() == kItem)
                item = action;
        }
        QVERIFY(item);
        item->trigger();
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < ports->count(); ++i)
            names << ports->itemText(i);
        return names;
    }

    RecordingDialogs dialogs;
    QTemporaryDir data;
    std::unique_ptr<TfrmPrincipal> window;
    PortComboBox *ports = nullptr;
};

} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void adding_data();
    void adding();
    void readAndWriteOverTls();

private:
    TestAuthority m_authority;
    TestAuthority::Issued m_site;
};

void TestRemoteWindow::initTestCase()
{
    QVERIFY2(m_authority.create(), qPrintable(m_authority.errorString()));
    m_site = m_authority.issue(QStringLiteral("site"), {QStringLiteral("IP:127.0.0.1")});
    QVERIFY2(!m_site.certFile.isEmpty(), qPrintable(m_authority.errorString()));
}

void TestRemoteWindow::adding_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("listed");   // empty: nothing added
    QTest::addColumn<QString>("question"); // part of the question asked; empty: none
    QTest::addColumn<QString>("message");  // part of the message shown; empty: none

    QTest::newRow("TLS address") << "rfc2217s://Site.Example:3333" << false
                                 << "rfc2217s://site.example:3333"
                                 << ""
                                 << "";
    QTest::newRow("plain on this machine")
        << "rfc2217://localhost:2000" << false << "rfc2217://localhost:2000"
        << ""
        << "";
    QTest::newRow("plain beyond, confirmed")
        << "rfc2217://192.0.2.7:3333" << true << "rfc2217://192.0.2.7:3333"
        << "A conexão com rfc2217://192.0.2.7:3333 não é criptografada"
        << "";
    QTest::newRow("plain beyond, declined")
        << "rfc2217://192.0.2.7:3333" << false << ""
        << "a senha DTMF da placa passará pela rede sem proteção"
        << "";
    QTest::newRow("malformed") << "rfc2217://site.example" << false << ""
                               << ""
                               << "Endereço inválido: rfc2217://site.example";
    QTest::newRow("a device name") << "ttyUSB0" << false << ""
                                   << ""
                                   << "Use rfc2217s://SERVIDOR:PORTA";
    QTest::newRow("cancelled") << "" << false << ""
                               << ""
                               << "";
}

void TestRemoteWindow::adding()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, listed);
    QFETCH(QString, question);
    QFETCH(QString, message);

    Window w;
    const QString before = w.ports->currentText();
    if (!typed.isEmpty())
        w.dialogs.textAnswers << typed;
    w.dialogs.questionAnswers << confirm;
    w.addRemotePort();
    QCOMPARE(w.dialogs.textLabels.size(), 1);
    QVERIFY(w.dialogs.textLabels.first().contains(QStringLiteral("ser2net")));

    QCOMPARE(w.dialogs.questions.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty())
        QVERIFY2(w.dialogs.questions.first().contains(question),
                 qPrintable(w.dialogs.questions.first()));
    QCOMPARE(w.dialogs.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(w.dialogs.messages.first().contains(message),
                 qPrintable(w.dialogs.messages.first()));

    if (listed.isEmpty()) {
        QCOMPARE(w.listed(), QStringList());
        QCOMPARE(w.ports->currentText(), before);
    } else {
        QCOMPARE(w.listed(), QStringList{listed});
        QCOMPARE(w.ports->currentText(), listed);
        // It stays when the list is read again (the drop-down opening), for this run.
        w.ports->showPopup();
        w.ports->hidePopup();
        QCOMPARE(w.listed(), QStringList{listed});
    }
    // A plain address beyond this machine opens only once confirmed.
    const bool allowed = w.window->link()->remoteOptions().plainAllowed.contains(
        QStringLiteral("rfc2217://192.0.2.7:3333"));
    QCOMPARE(allowed, confirm && !listed.isEmpty());
    QCOMPARE(w.dialogs.errors, QStringList());
}

void TestRemoteWindow::readAndWriteOverTls()
{
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(siteBoard(quickBoard(options)));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, {}}),
             qPrintable(server.errorString()));
    RemoteOptions remote;
    remote.caFile = m_authority.caFile();

    Window w;
    w.window->link()->setRemoteOptions(remote);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w.dialogs.textAnswers << server.address();
    w.addRemotePort();
    QCOMPARE(w.ports->currentText(), server.address());

    // Ler Placa: the board's settings fill the window.
    QVERIFY(w.window->montarConfig() != options.record);
    QTest::mouseClick(child<QAbstractButton>(*w.window, "btLerPlaca"), Qt::LeftButton);
    QVERIFY(!idle(*w.window));
    QTRY_VERIFY_WITH_TIMEOUT(idle(*w.window), 10000);
    QCOMPARE(w.dialogs.messages, QStringList());
    QCOMPARE(w.dialogs.errors, QStringList());
    QCOMPARE(child<QLineEdit>(*w.window, "edtIndicativo")->text(), QStringLiteral("PY0XYZ"));
    QCOMPARE(w.window->montarConfig(), std::optional<QByteArray>(options.record));

    // Gravar Placa: the board keeps the window's settings, checked by reading it back.
    child<QLineEdit>(*w.window, "edtIndicativo")->setText(QStringLiteral("PY2REM"));
    const std::optional<QByteArray> wanted = w.window->montarConfig();
    QVERIFY(wanted);
    QTest::mouseClick(child<QAbstractButton>(*w.window, "btGravarPlaca"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(idle(*w.window), 20000);
    QCOMPARE(w.dialogs.errors, QStringList());
    QCOMPARE(w.dialogs.messages.size(), 1);
    QCOMPARE(w.dialogs.messages.first().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Novas configurações gravadas!"));
    QCOMPARE(sim.storedRecord(), *wanted);
    QCOMPARE(sim.log().records, QList<QByteArray>{*wanted});
    QCOMPARE(sim.log().opens, 3); // the read, the write, the check
}

QTEST_MAIN(TestRemoteWindow)
#include "tst_remotewindow.moc"
