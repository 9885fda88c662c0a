// "Comparar com a Placa" seen from the window: the board is read without touching the window's
// settings, the dialog lists exactly the settings that differ in the window's words, and from
// it the user writes (the write "Gravar Placa" makes), loads the board's settings or closes.
// "Mostrar diferenças antes de gravar" puts the comparison before "Gravar Placa".

#include "boardlink.h"
#include "comparedialog.h"
#include "configfile.h"
#include "linkharness.h"
#include "readcycle.h"
#include "record.h"
#include "testdata.h"
#include "windowundertest.h"
#include "writecycle.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using colvetra::CompareDialog;
namespace record = colvetra::record;

namespace {

const QByteArray kWindow = testData(QStringLiteral("distinct.record"));

// The window's record with some settings changed: what the board holds.
QByteArray changed(const QList<std::pair<record::Setting, int>> &numbers)
{
    record::Values values = record::parse(kWindow);
    for (const auto &[setting, number] : numbers)
        values[std::size_t(record::fieldIndex(setting))].number = number;
    return record::build(values);
}

// What the dialog showed, while it was shown.
struct Shown {
    QString summary;
    QList<QStringList> rows; // label, the window's value, the board's value
    bool tableVisible = false;
    bool writeIsDefault = false;
};

Shown shownBy(QDialog *dialog)
{
    Shown shown;
    shown.summary = dialog->findChild<QLabel *>(QStringLiteral("lblResumo"))->text();
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblDiferencas"));
    shown.tableVisible = table->isVisible();
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        shown.rows << cells;
    }
    shown.writeIsDefault = static_cast<CompareDialog *>(dialog)->writeButton()->isDefault();
    return shown;
}

// The window under test with a fake board on its port, the dialog answered with a button.
struct Compare : WindowUnderTest {
    explicit Compare(const QByteArray &held)
    {
        board.record = held;
        board.attach(port1);
        window().carregarConfig(kWindow);
        dialogs.whileModal = [this](QDialog *dialog) {
            shown << shownBy(dialog);
            if (!button.isEmpty())
                dialog->findChild<QPushButton *>(button)->click();
        };
    }

    // Lets the board's boot lines be found: the read ends and the dialog opens.
    void finishRead()
    {
        QCoreApplication::sendPostedEvents();
        window().link()->readCycle()->connectTimer();
        QCoreApplication::sendPostedEvents();
    }

    // Runs a write that started to its end, as WriteCycle's timers would.
    void finishWrite()
    {
        colvetra::WriteCycle *cycle = window().link()->writeCycle();
        cycle->gravarConfTimer();
        cycle->gravarConfTimer(); // "["
        QCoreApplication::sendPostedEvents();
        cycle->gravarConfTimer(); // the record
        cycle->disconnectTimer();
        QCoreApplication::sendPostedEvents();
        cycle->verifyTimer();
        cycle->verifyTimer();
        QCoreApplication::sendPostedEvents();
    }

    colvetra::FakeBoard board;
    QString button; // the dialog's button clicked, by object name; none leaves it open
    QList<Shown> shown;
};

} // namespace

class TestWindowCompare : public QObject {
    Q_OBJECT
private slots:
    void menuItems();
    void dialogListsWhatDiffers_data();
    void dialogListsWhatDiffers();
    void writeFromTheDialogIsTheVerifiedWrite();
    void loadOrCloseWritesNothing_data();
    void loadOrCloseWritesNothing();
    void optionOffLeavesTheWriteAsItWas();
    void optionOnComparesBeforeWriting_data();
    void optionOnComparesBeforeWriting();
    void optionOnRefusesWhatCannotBeWritten();
};

void TestWindowCompare::menuItems()
{
    WindowUnderTest t;
    auto *compare = t.window().findChild<QAction *>(QStringLiteral("menuCompararPlaca"));
    QVERIFY(compare);
    QCOMPARE(compare->text(), QStringLiteral("Co&mparar com a Placa"));
    QCOMPARE(compare->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    auto *option = t.window().findChild<QAction *>(QStringLiteral("menuMostrarDiferencas"));
    QVERIFY(option);
    QCOMPARE(option->text(), QStringLiteral("Mostrar &diferenças antes de gravar"));
    QVERIFY(option->isCheckable());
    // Off unless the user turns it on.
    QVERIFY(!option->isChecked());
    QVERIFY(!t.window().showsDifferencesBeforeWrite());

    QSignalSpy changes(&t.window(), &TfrmPrincipal::showDifferencesBeforeWriteChanged);
    option->trigger();
    QVERIFY(t.window().showsDifferencesBeforeWrite());
    t.window().setShowDifferencesBeforeWrite(false);
    QVERIFY(!option->isChecked());
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[0][0].toBool(), true);
    QCOMPARE(changes[1][0].toBool(), false);

    // Not while the board is busy.
    t.window().btLerPlacaClick();
    QVERIFY(!compare->isEnabled());
}

void TestWindowCompare::dialogListsWhatDiffers_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QList<QStringList>>("rows");

    using S = record::Setting;
    QTest::newRow("none") << kWindow
                          << QStringLiteral("Nenhuma configuração difere: a placa tem as mesmas "
                                            "configurações que a janela.")
                          << QList<QStringList>{};
    QTest::newRow("one") << changed({{S::Tot, 150}})
                         << QStringLiteral("1 configuração difere entre a janela e a placa:")
                         << QList<QStringList>{{"TOT", "200", "150"}};
    QTest::newRow("several")
        << changed({{S::Beacon, 0}, {S::CwTone, 0}, {S::RxCor, 0}, {S::Tot, 150}})
        << QStringLiteral("4 configurações diferem entre a janela e a placa:")
        << QList<QStringList>{{"Ativar Identificação", "Ativado", "Desativado"},
                              {"Tom CW", "1200Hz", "400Hz"},
                              {"COR do rádio RX", "HIGH (1) quando ativo", "LOW (0) quando ativo"},
                              {"TOT", "200", "150"}};
}

void TestWindowCompare::dialogListsWhatDiffers()
{
    QFETCH(QByteArray, held);
    QFETCH(QString, summary);
    QFETCH(QList<QStringList>, rows);

    Compare t(held);
    t.window().menuCompararPlacaClick();
    // The board is read as "Ler Placa" reads it.
    QVERIFY(t.port1->isOpen());
    QCOMPARE(t.find<QLabel>("lblOcupado")->text(), QStringLiteral("Lendo.."));
    QVERIFY(!t.find<QAbstractButton>("btGravarPlaca")->isEnabled());
    QVERIFY(t.dialogs.modals.isEmpty());
    t.finishRead();

    QCOMPARE(t.shown.size(), 1);
    QCOMPARE(t.shown[0].summary, summary);
    QCOMPARE(t.shown[0].rows, rows);
    QCOMPARE(t.shown[0].tableVisible, !rows.isEmpty());
    QVERIFY(!t.shown[0].writeIsDefault);
    // The window's settings stay as they were; nothing went to the board.
    QCOMPARE(t.window().montarConfig().value(), kWindow);
    QCOMPARE(t.port1->written(), QByteArray());
    QVERIFY(!t.port1->isOpen());
    QVERIFY(t.find<QAbstractButton>("btGravarPlaca")->isEnabled());
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestWindowCompare::writeFromTheDialogIsTheVerifiedWrite()
{
    const QByteArray held = changed({{record::Setting::Tot, 150}});
    Compare t(held);
    t.button = QStringLiteral("btGravarNaPlaca");
    t.window().menuCompararPlacaClick();
    t.finishRead();
    QCOMPARE(t.shown.size(), 1);
    // The write has started on the port the board was read on.
    QVERIFY(t.port1->isOpen());
    QCOMPARE(t.find<QLabel>("lblOcupado")->text(), QStringLiteral("Gravando.."));
    t.finishWrite();

    // The board holds the window's settings, a backup holds what it held, and the board
    // confirmed it.
    QCOMPARE(t.board.record, kWindow);
    const QString backup = t.window().link()->writeCycle()->backupPath();
    QVERIFY(!backup.isEmpty());
    QCOMPARE(colvetra::configfile::read(backup), held);
    QCOMPARE(t.dialogs.messages.size(), 1);
    const QStringList lines = t.dialogs.messages.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("Novas configurações gravadas!"));
    QCOMPARE(lines.value(1), QStringLiteral("1 configuração mudou: TOT 150 → 200."));
    QCOMPARE(lines.value(2),
             QStringLiteral("Cópia de segurança da configuração anterior: ") + backup);
    QVERIFY(!t.port1->isOpen());
}

void TestWindowCompare::loadOrCloseWritesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("loads"); // the window takes the board's settings

    QTest::newRow("Carregar da Placa") << QStringLiteral("btCarregarDaPlaca") << true;
    QTest::newRow("Fechar") << QStringLiteral("btFechar") << false;
}

void TestWindowCompare::loadOrCloseWritesNothing()
{
    QFETCH(QString, button);
    QFETCH(bool, loads);

    const QByteArray held = changed({{record::Setting::Beacon, 0}, {record::Setting::Tot, 150}});
    Compare t(held);
    t.button = button;
    t.window().menuCompararPlacaClick();
    t.finishRead();
    QCOMPARE(t.shown.size(), 1);
    QCOMPARE(t.window().montarConfig().value(), loads ? held : kWindow);
    QCOMPARE(t.port1->written(), QByteArray());
    QVERIFY(!t.port1->isOpen());
    QVERIFY(t.dialogs.messages.isEmpty());
}

// Off, "Gravar Placa" writes at once, as it always did: no read, no dialog.
void TestWindowCompare::optionOffLeavesTheWriteAsItWas()
{
    Compare t(testData(QStringLiteral("default.record")));
    QVERIFY(!t.window().showsDifferencesBeforeWrite());
    t.window().btGravarPlacaClick();
    QCOMPARE(t.find<QLabel>("lblOcupado")->text(), QStringLiteral("Gravando.."));
    QCOMPARE(t.port1->log(), (QStringList{"open", "dtr0", "rts0", "dtr1", "rts1", "dtr0", "rts0"}));
    t.finishWrite();
    QVERIFY(t.shown.isEmpty());
    QVERIFY(t.dialogs.modals.isEmpty());
    QCOMPARE(t.board.record, kWindow);
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY(t.dialogs.messages.first().startsWith(QStringLiteral("Novas configurações gravadas!")));
}

void TestWindowCompare::optionOnComparesBeforeWriting_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("writes");

    QTest::newRow("Gravar na Placa") << QStringLiteral("btGravarNaPlaca") << true;
    QTest::newRow("Fechar") << QStringLiteral("btFechar") << false;
}

void TestWindowCompare::optionOnComparesBeforeWriting()
{
    QFETCH(QString, button);
    QFETCH(bool, writes);

    const QByteArray held = testData(QStringLiteral("default.record"));
    Compare t(held);
    t.button = button;
    t.window().setShowDifferencesBeforeWrite(true);
    t.window().btGravarPlacaClick();
    // A read first: nothing goes to the board until the user says so.
    QCOMPARE(t.find<QLabel>("lblOcupado")->text(), QStringLiteral("Lendo.."));
    t.finishRead();
    QCOMPARE(t.shown.size(), 1);
    QVERIFY(t.shown[0].writeIsDefault);
    QVERIFY(t.shown[0].summary.endsWith(
        QStringLiteral("\nGravar as configurações da janela na placa?")));
    QVERIFY(!t.shown[0].rows.isEmpty());
    QCOMPARE(t.window().montarConfig().value(), kWindow);
    if (!writes) {
        QCOMPARE(t.port1->written(), QByteArray());
        QVERIFY(!t.port1->isOpen());
        QCOMPARE(t.board.record, held);
        QVERIFY(t.dialogs.messages.isEmpty());
        return;
    }
    t.finishWrite();
    QCOMPARE(t.board.record, kWindow);
    QCOMPARE(colvetra::configfile::read(t.window().link()->writeCycle()->backupPath()), held);
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY(t.dialogs.messages.first().startsWith(QStringLiteral("Novas configurações gravadas!")));
}

// Settings the write would refuse are refused before the board is read, as the write does.
void TestWindowCompare::optionOnRefusesWhatCannotBeWritten()
{
    Compare t(kWindow);
    t.window().setShowDifferencesBeforeWrite(true);
    t.find<QLineEdit>("edtSenha")->setText(QStringLiteral("123"));
    t.window().btGravarPlacaClick();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(t.dialogs.messages, QStringList{record::passwordMessage()});
    QVERIFY(t.port1->log().isEmpty());
    QVERIFY(t.shown.isEmpty());
}

QTEST_MAIN(TestWindowCompare)
#include "tst_windowcompare.moc"
