// The board list and the preferences through the window, as a user meets them run after run:
// a board added in "Repetidoras..." is offered first in the next run's port box and opens its
// own port; the port chosen and "Mostrar Horário" are as they were left; a settings file that
// cannot be read is told once and left byte for byte; one that cannot be written is told when
// something changes.

#include "appsettings.h"
#include "boardeditdialog.h"
#include "boardlink.h"
#include "boardsdialog.h"
#include "console.h"
#include "fakeserialport.h"
#include "frmprincipal.h"
#include "portcombobox.h"
#include "recordingdialogs.h"
#include "serialport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace colvetra;

namespace {

// One run of the program: a window on fake ports and the settings file given.
struct Run {
    explicit Run(const QString &settingsFile)
    {
        TfrmPrincipal::Dependencies dependencies;
        dependencies.dialogs = &dialogs;
        dependencies.listPorts = [] { return QStringLiteral("ttyUSB0,ttyUSB1"); };
        dependencies.describePorts = [] { return QList<PortInfo>(); };
        dependencies.makePort = [this](qint32, QObject *parent) -> SerialPort * {
            auto *port = new FakeSerialPort(parent);
            ports << port;
            return port;
        };
        dependencies.settingsFile = settingsFile;
        window = std::make_unique<TfrmPrincipal>(dependencies);
        window->link()->setBackupFolder(backups.path());
        box = window->findChild<PortComboBox *>(QStringLiteral("cmbSerial"));
        // What is told at start comes once the window runs.
        QCoreApplication::processEvents();
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }
    // Opens "Arquivo › Repetidoras..." and adds a board through its "Adicionar...".
    void addBoard(const QString &name, const QString &port, const QString &note)
    {
        window->findChild<QAction *>(QStringLiteral("menuRepetidoras"))->trigger();
        auto *list = window->findChild<BoardsDialog *>();
        QVERIFY(list);
        list->findChild<QAbstractButton *>(QStringLiteral("btAdicionar"))->click();
        auto *edit = list->findChild<BoardEditDialog *>();
        QVERIFY(edit);
        edit->findChild<QLineEdit *>(QStringLiteral("edtNome"))->setText(name);
        edit->findChild<QComboBox *>(QStringLiteral("cmbPorta"))->setEditText(port);
        edit->findChild<QLineEdit *>(QStringLiteral("edtNota"))->setText(note);
        edit->accept();
    }

    RecordingDialogs dialogs;
    QTemporaryDir backups;
    QList<FakeSerialPort *> ports;
    std::unique_ptr<TfrmPrincipal> window;
    PortComboBox *box = nullptr;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWindowBoards : public QObject {
    Q_OBJECT
private slots:
    void boardAddedIsOfferedInTheNextRun();
    void choicesLastBetweenRuns();
    void unreadableSettingsAreToldOnceAndSurvive();
    void unwritableSettingsAreToldOnChange();
};

void TestWindowBoards::boardAddedIsOfferedInTheNextRun()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra/colvetra.ini"));
    {
        Run first(settings);
        QCOMPARE(first.listed(), (QStringList{"ttyUSB0", "ttyUSB1"}));
        first.addBoard(QStringLiteral("Serra"), QStringLiteral("ttyUSB1"),
                       QStringLiteral("torre 2"));
        QCOMPARE(first.dialogs.messages, QStringList());
        // Offered at once, before the ports.
        QCOMPARE(first.box->itemText(0), QStringLiteral("Serra"));
        // A name taken is refused, and the dialog says why.
        first.addBoard(QStringLiteral("serra"), QStringLiteral("ttyUSB0"), QString());
        QCOMPARE(first.dialogs.messages.size(), 1);
        QVERIFY2(first.dialogs.messages.first().contains(QStringLiteral("Já existe")),
                 qPrintable(first.dialogs.messages.first()));
    }

    Run next(settings);
    QCOMPARE(next.listed(), (QStringList{"Serra", "", "ttyUSB0", "ttyUSB1"}));
    QVERIFY(next.box->isBoard(0));
    QVERIFY(!next.box->isBoard(2));
    QCOMPARE(next.box->itemData(0, PortComboBox::kListTextRole).toString(),
             QStringLiteral("Serra — ttyUSB1 (torre 2)"));
    next.box->setCurrentIndex(0);
    const ResolvedPort chosen = next.window->chosenPort();
    QCOMPARE(chosen.port, QStringLiteral("ttyUSB1"));
    QCOMPARE(chosen.boardName, QStringLiteral("Serra"));
    // Ler Placa opens the board's port.
    QTest::mouseClick(next.window->findChild<QAbstractButton *>(QStringLiteral("btLerPlaca")),
                      Qt::LeftButton);
    QCOMPARE(next.window->link()->boardPort()->device(), QStringLiteral("ttyUSB1"));
    QCOMPARE(next.window->usedPort().historyName(), QStringLiteral("Serra"));
    // What happens on it goes to the board's history, not the port's.
    QCOMPARE(next.window->link()->historyKey(), QStringLiteral("Serra"));
    QCOMPARE(next.dialogs.errors, QStringList());
}

void TestWindowBoards::choicesLastBetweenRuns()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra.ini"));
    {
        Run first(settings);
        first.box->setCurrentIndex(1);
        emit first.box->activated(1);
        first.window->findChild<Console *>(QStringLiteral("console"))->setStampsShown(true);
        first.window->close();
    }
    Run next(settings);
    QCOMPARE(next.box->currentText(), QStringLiteral("ttyUSB1"));
    QVERIFY(next.window->findChild<Console *>(QStringLiteral("console"))->stampsShown());
    QCOMPARE(next.dialogs.messages, QStringList());
}

void TestWindowBoards::unreadableSettingsAreToldOnceAndSurvive()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra.ini"));
    const QByteArray corrupt = "[geral]\nformato=1\n[repetidoras\n1\\nome=Serra\n";
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(corrupt);
    }
    Run run(settings);
    QCOMPARE(run.dialogs.messages.size(), 1);
    QVERIFY2(run.dialogs.messages.first().contains(settings),
             qPrintable(run.dialogs.messages.first()));
    QVERIFY(run.dialogs.messages.first().contains(QStringLiteral("não grava nada")));
    // Changes are the run's: no new message for each, and the file stays as it was.
    emit run.box->activated(1);
    run.window->findChild<Console *>(QStringLiteral("console"))->setStampsShown(true);
    run.window->close();
    QCOMPARE(run.dialogs.messages.size(), 1);
    // A board added is refused by name of the file.
    run.addBoard(QStringLiteral("Serra"), QStringLiteral("ttyUSB0"), QString());
    QCOMPARE(run.dialogs.messages.size(), 2);
    QVERIFY(run.dialogs.messages.last().contains(settings));
    QCOMPARE(contents(settings), corrupt);
    QCOMPARE(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("colvetra.ini")});
}

void TestWindowBoards::unwritableSettingsAreToldOnChange()
{
    QTemporaryDir home;
    const QString settings = home.filePath(QStringLiteral("colvetra.ini"));
    Run run(settings);
    emit run.box->activated(0);
    QCOMPARE(run.dialogs.messages, QStringList());
    // Something no file can be saved over stands where the file was.
    QVERIFY(QFile::remove(settings));
    QVERIFY(QDir().mkdir(settings));
    run.window->findChild<Console *>(QStringLiteral("console"))->setStampsShown(true);
    QCOMPARE(run.dialogs.messages.size(), 1);
    QVERIFY2(run.dialogs.messages.first().contains(settings),
             qPrintable(run.dialogs.messages.first()));
    // The board list tells each change that is not kept.
    run.addBoard(QStringLiteral("Serra"), QStringLiteral("ttyUSB0"), QString());
    QCOMPARE(run.dialogs.messages.size(), 2);
    QVERIFY(QFileInfo(settings).isDir());
}

QTEST_MAIN(TestWindowBoards)
#include "tst_windowboards.moc"
