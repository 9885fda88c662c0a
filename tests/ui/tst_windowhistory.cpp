// "Arquivo › Histórico..." in the window: after a read and a write of the board, the chosen
// port's entries newest first; one selected shows its settings in the window's words, two the
// settings that differ; an entry loads into the window without a byte to the board; the
// folder opens through the desktop. A history that cannot be kept is said apart.

#include "boardlink.h"
#include "historydialog.h"
#include "linkharness.h"
#include "readcycle.h"
#include "record.h"
#include "settingsdiff.h"
#include "testdata.h"
#include "windowundertest.h"
#include "writecycle.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace colvetra;

namespace {

// Fires the link's due timers until the read or write ends.
void finish(BoardLink *link)
{
    for (int i = 0; i < 40 && link->isBusy(); ++i) {
        QCoreApplication::sendPostedEvents();
        WriteCycle *write = link->writeCycle();
        if (link->readCycle()->isRunning())
            link->readCycle()->connectTimer();
        else if (write->gravarConfClock()->isActive())
            write->gravarConfTimer();
        else if (write->disconnectClock()->isActive())
            write->disconnectTimer();
        else if (write->verifyClock()->isActive())
            write->verifyTimer();
    }
    QCoreApplication::sendPostedEvents();
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

HistoryDialog *openHistory(WindowUnderTest &t)
{
    auto *item = t.window().findChild<QAction *>("menuHistorico");
    if (!item)
        return nullptr;
    item->trigger();
    return t.window().findChild<HistoryDialog *>("historyDialog");
}

} // namespace

class TestWindowHistory : public QObject {
    Q_OBJECT
private slots:
    void readAndWriteShowAndCompare();
    void failedHistoryIsSaidAndTheReadStands();
    void thousandEntriesOpenQuickly();
};

void TestWindowHistory::readAndWriteShowAndCompare()
{
    const QByteArray before = testData(QStringLiteral("default.record"));
    const QByteArray sent = testData(QStringLiteral("distinct.record"));
    WindowUnderTest t;
    FakeBoard board;
    board.record = before;
    board.attach(t.port1);
    BoardLink *link = t.window().link();

    t.window().btLerPlacaClick();
    finish(link);
    t.window().carregarConfig(sent);
    t.window().btGravarPlacaClick();
    finish(link);
    QCOMPARE(board.record, sent);
    QCOMPARE(t.dialogs.messages.size(), 1); // the write's; no history failure

    auto *item = t.window().findChild<QAction *>("menuHistorico");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Histórico..."));
    HistoryDialog *dialog = openHistory(t);
    QVERIFY(dialog);
    QCOMPARE(t.dialogs.modals.last(), dialog);
    auto *entries = dialog->findChild<QTableWidget *>("historyEntries");
    auto *settings = dialog->findChild<QTableWidget *>("historySettings");
    QCOMPARE(entries->rowCount(), 3);
    QCOMPARE(rowTexts(entries, 0).mid(1), (QStringList{"gravação", "conferida", "ttyUSB0"}));
    QCOMPARE(rowTexts(entries, 1).mid(1, 2), (QStringList{"antes da gravação", "guardada"}));
    QCOMPARE(rowTexts(entries, 2).mid(1, 2), (QStringList{"leitura", "lida"}));
    QVERIFY(dialog->findChild<QLabel *>("historyDamage")->isHidden());

    // One entry: every setting by label, in the window's words.
    dialog->selectRows({0});
    const record::Values sentValues = record::parse(sent);
    QCOMPARE(settings->rowCount(), record::kFieldCount);
    for (int i = 0; i < record::kFieldCount; ++i) {
        const record::Field &field = record::fields()[std::size_t(i)];
        QCOMPARE(rowTexts(settings, i),
                 (QStringList{settingsdiff::label(field),
                              settingsdiff::windowValue(field, sentValues[i])}));
    }

    // Two: exactly the settings that differ, the older value first.
    dialog->selectRows({0, 2});
    const QList<settingsdiff::Difference> expected =
        settingsdiff::between(record::parse(before), sentValues);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(settings->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const record::Field &field = record::fields()[std::size_t(expected.at(row).field)];
        QCOMPARE(rowTexts(settings, row),
                 (QStringList{settingsdiff::label(field),
                              settingsdiff::windowValue(field, expected.at(row).older),
                              settingsdiff::windowValue(field, expected.at(row).newer)}));
    }
    // The board's state before the write and the read before it agree.
    dialog->selectRows({1, 2});
    QCOMPARE(settings->rowCount(), 0);
    QVERIFY(!dialog->findChild<QPushButton *>("historyLoad")->isEnabled());

    // The folder opens through the desktop.
    dialog->findChild<QPushButton *>("historyFolder")->click();
    QCOMPARE(t.dialogs.urls,
             QList<QUrl>{QUrl::fromLocalFile(link->historyFolder(QStringLiteral("ttyUSB0")))});

    // The read loads into the window; nothing goes to the board.
    const QByteArray written = t.port1->written();
    dialog->selectRows({2});
    dialog->findChild<QPushButton *>("historyLoad")->click();
    QCOMPARE(t.window().montarConfig(), std::optional<QByteArray>(before));
    QCOMPARE(t.port1->written(), written);
    QVERIFY(!t.port1->isOpen());
}

// A history that cannot be kept (a file where its folder would be) is said in a message of
// its own; the read still fills the window.
void TestWindowHistory::failedHistoryIsSaidAndTheReadStands()
{
    const QByteArray record = testData(QStringLiteral("distinct.record"));
    WindowUnderTest t;
    FakeBoard board;
    board.record = record;
    board.attach(t.port1);
    QFile blocker(t.backups.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    t.window().link()->setHistoryRoot(t.backups.filePath(QStringLiteral("blocked/history")));

    t.window().btLerPlacaClick();
    finish(t.window().link());
    QCOMPARE(t.window().montarConfig(), std::optional<QByteArray>(record));
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.messages.first().startsWith(
                 "A placa foi lida, mas a leitura não foi guardada no histórico."),
             qPrintable(t.dialogs.messages.first()));
}

// A long history opens at once, its newest entry first, a damaged line named.
void TestWindowHistory::thousandEntriesOpenQuickly()
{
    WindowUnderTest t;
    const history::History kept = t.window().link()->historyOf(QStringLiteral("ttyUSB0"));
    const QByteArray record = testData(QStringLiteral("default.record"));
    const history::Entry entry = kept.keep(history::Kind::PreWrite, "ttyUSB0", "guardada", record);
    // The index of a thousand entries, all naming one file (what is listed is the index).
    QByteArray index;
    for (int i = 0; i < 1000; ++i) {
        if (i == 500)
            index += "{\"time\":\"cut short\n"; // one damaged line among them
        index += QStringLiteral("{\"time\":\"%1\",\"kind\":\"prewrite\",\"port\":\"ttyUSB0\","
                                "\"outcome\":\"n%2\",\"file\":\"%3\"}\n")
                     .arg(entry.time.addSecs(i).toString(Qt::ISODateWithMs), QString::number(i),
                          QFileInfo(entry.path).fileName())
                     .toUtf8();
    }
    QFile file(kept.indexPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(index);
    file.close();

    QElapsedTimer timer;
    timer.start();
    HistoryDialog *dialog = openHistory(t);
    const qint64 elapsed = timer.elapsed();
    QVERIFY(dialog);
    auto *entries = dialog->findChild<QTableWidget *>("historyEntries");
    QCOMPARE(entries->rowCount(), 1000);
    QCOMPARE(entries->item(0, 2)->text(), QStringLiteral("n999"));
    // The damaged line is named; the rest are listed.
    auto *damage = dialog->findChild<QLabel *>("historyDamage");
    QVERIFY(!damage->isHidden());
    QVERIFY2(damage->text().contains("(linha 501)"), qPrintable(damage->text()));
    qInfo("history of 1000 entries opened in %lld ms", elapsed);
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(TestWindowHistory)
#include "tst_windowhistory.moc"
