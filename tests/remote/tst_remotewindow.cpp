// The window's "Arquivo › Porta Remota...": an address joins the port list for the run (after
// a question when it is plain and beyond this machine), and Ler Placa and Gravar Placa work on
// it as on an adapter, against ser2net over TLS with the board simulator behind it (both at a
// quarter of the board's timings). Kept as a board ("Repetidoras..."), an address comes back
// in the next run with its consent, and a board's own authority and client certificate are
// what the window connects with.

#include "boardeditdialog.h"
#include "boardlink.h"
#include "boardsdialog.h"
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
#include <QComboBox>
#include <QFile>
#include <QLabel>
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
        window->link()->setHistoryRoot(data.filePath(QStringLiteral("history")));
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

// Gravar Placa with the callsign changed: the board keeps the window's settings, checked by
// reading them back, and the window says so.
void writeCallsign(Window &w, BoardSim &sim, const QString &callsign)
{
    child<QLineEdit>(*w.window, "edtIndicativo")->setText(callsign);
    const std::optional<QByteArray> wanted = w.window->montarConfig();
    QVERIFY(wanted);
    QTest::mouseClick(child<QAbstractButton>(*w.window, "btGravarPlaca"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(idle(*w.window), 20000);
    // The outcome is shown once the tick that found it has ended: the buttons may come back
    // a moment before it.
    QTRY_VERIFY(!w.dialogs.messages.isEmpty() || !w.dialogs.errors.isEmpty());
    QCOMPARE(w.dialogs.errors, QStringList());
    QCOMPARE(w.dialogs.messages.size(), 1);
    QCOMPARE(w.dialogs.messages.first().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Novas configurações gravadas!"));
    QCOMPARE(sim.storedRecord(), *wanted);
}

} // namespace

class TestRemoteWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void adding_data();
    void adding();
    void readAndWriteOverTls();
    void keptAsABoardWithItsConsent();
    void boardWithItsOwnAuthorityAndCertificate();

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

    // Once listed, the address is offered to the board list (declined here: "Não").
    QCOMPARE(w.dialogs.questions.size(), (question.isEmpty() ? 0 : 1) + (listed.isEmpty() ? 0 : 1));
    if (!question.isEmpty())
        QVERIFY2(w.dialogs.questions.first().contains(question),
                 qPrintable(w.dialogs.questions.first()));
    if (!listed.isEmpty())
        QCOMPARE(w.dialogs.questions.last(),
                 QStringLiteral("Guardar %1 na lista de repetidoras, para as próximas vezes?")
                     .arg(listed));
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
    writeCallsign(w, sim, QStringLiteral("PY2REM"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sim.log().records, QList<QByteArray>{sim.storedRecord()});
    QCOMPARE(sim.log().opens, 3); // the read, the write, the check
}

void TestRemoteWindow::keptAsABoardWithItsConsent()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra.ini"));
    const QString address = QStringLiteral("rfc2217://192.0.2.7:3333");
    {
        Window first(settings);
        first.dialogs.textAnswers << address << QStringLiteral("Morro");
        first.dialogs.questionAnswers << true << true; // plain: yes; keep it: yes
        first.addRemotePort();
        QCOMPARE(first.dialogs.messages, QStringList());
        QCOMPARE(first.ports->currentText(), QStringLiteral("Morro"));
    }
    // The next run offers it by name, and does not ask again.
    Window next(settings);
    QCOMPARE(next.listed(), QStringList{QStringLiteral("Morro")});
    QVERIFY(next.ports->isBoard(0));
    const ResolvedPort chosen = next.window->chosenPort();
    QCOMPARE(chosen.port, address);
    QVERIFY(chosen.remote.plainAllowed.contains(address));
    QCOMPARE(next.dialogs.questions, QStringList());
}

void TestRemoteWindow::boardWithItsOwnAuthorityAndCertificate()
{
    const TestAuthority::Issued client =
        m_authority.issue(QStringLiteral("tecnico"), {}, /*client=*/true);
    QVERIFY2(!client.certFile.isEmpty(), qPrintable(m_authority.errorString()));
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(siteBoard(quickBoard(options)));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The site's own authority signed the server's certificate: the window trusts it only
    // through the board's authority file.
    Ser2NetServer server;
    QVERIFY2(server.startTls(sim.devicePath(), {m_site.certFile, m_site.keyFile, QString()}),
             qPrintable(server.errorString()));
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra.ini"));
    {
        // Added in one run through "Repetidoras...", the window's own options untouched.
        Window first(settings);
        first.window->findChild<QAction *>(QStringLiteral("menuRepetidoras"))->trigger();
        auto *list = first.window->findChild<BoardsDialog *>();
        QVERIFY(list);
        list->findChild<QAbstractButton *>(QStringLiteral("btAdicionar"))->click();
        auto *edit = list->findChild<BoardEditDialog *>();
        QVERIFY(edit);
        edit->findChild<QLineEdit *>(QStringLiteral("edtNome"))->setText(QStringLiteral("Pico"));
        edit->findChild<QComboBox *>(QStringLiteral("cmbPorta"))->setEditText(server.address());
        edit->findChild<QLineEdit *>(QStringLiteral("edtCa"))->setText(m_authority.caFile());
        edit->findChild<QLineEdit *>(QStringLiteral("edtCert"))->setText(client.certFile);
        edit->findChild<QLineEdit *>(QStringLiteral("edtChave"))->setText(client.keyFile);
        edit->accept();
        QCOMPARE(first.dialogs.messages, QStringList());
        // "Testar": the board answers, and nothing reaches the window or the board's record.
        list->findChild<QAbstractButton *>(QStringLiteral("btTestar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!list->testResult().startsWith(QStringLiteral("Testando")), 10000);
        QCOMPARE(list->testResult(), QStringLiteral("A repetidora \"Pico\" respondeu."));
        QVERIFY(first.window->montarConfig() != options.record);
        QTRY_VERIFY(!list->findChild<BoardLink *>(QStringLiteral("testLink")));
    }

    Window w(settings);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    QCOMPARE(w.ports->currentText(), QStringLiteral("Pico"));
    QVERIFY(w.ports->isBoard(w.ports->currentIndex()));
    QTest::mouseClick(child<QAbstractButton>(*w.window, "btLerPlaca"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(idle(*w.window), 10000);
    QCOMPARE(w.dialogs.messages, QStringList());
    QCOMPARE(w.dialogs.errors, QStringList());
    QCOMPARE(w.window->montarConfig(), std::optional<QByteArray>(options.record));

    writeCallsign(w, sim, QStringLiteral("PY2PIC"));
    if (QTest::currentTestFailed())
        return;

    // A board whose key file is gone says which file and why, and opens nothing.
    QVERIFY(QFile::remove(client.keyFile));
    const int opens = sim.log().opens;
    QTest::mouseClick(child<QAbstractButton>(*w.window, "btLerPlaca"), Qt::LeftButton);
    QCOMPARE(w.dialogs.errors.size(), 1);
    QVERIFY2(w.dialogs.errors.first().contains(client.keyFile),
             qPrintable(w.dialogs.errors.first()));
    QVERIFY(idle(*w.window));
    QCOMPARE(sim.log().opens, opens);
}

QTEST_MAIN(TestRemoteWindow)
#include "tst_remotewindow.moc"
