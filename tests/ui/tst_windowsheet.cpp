// "Arquivo › Exportar Folha...": the window's current settings go to the sheet the dialog names,
// the password masked unless its tick was set; cancelling writes nothing; the sheet's groups
// are the window's group boxes, each setting under the box that holds its control.

#include "settingsbinding.h"
#include "sheet.h"
#include "sheetgroups.h"
#include "testdata.h"
#include "windowundertest.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

// Triggers the export through the menu, with the dialog's answer queued beforehand in the window's
// recording dialogs, and judges the outcome by the messages recorded and the file on disk. The
// tests build a new window each but share m_dir, so what one exports is still there for the next,
// and the exporting tests use different file names. initTestCase runs first; if the folder could
// not be made, QTest runs none of the others. The group test exports nothing and compares the
// sheet's group names with the widget tree.
class TestWindowSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void groupsAreTheWindowsBoxes();
    void menuExportsTheWindowsSettings();
    void cancelWritesNothing();
    void passwordShownWhenTicked();

private:
    QAction *exportAction(WindowUnderTest &t);
    QTemporaryDir m_dir;
};

void TestWindowSheet::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QAction *TestWindowSheet::exportAction(WindowUnderTest &t)
{
    auto *menu = t.find<QMenu>("menuArquivo");
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        // text() returns a copy, so dropping the "&" of the keyboard mnemonic leaves the menu
        // entry itself as it is.
        if (action->text().remove(QLatin1Char('&')) == QLatin1String("Exportar Folha..."))
            return action;
    }
    return nullptr;
}

void TestWindowSheet::groupsAreTheWindowsBoxes()
{
    WindowUnderTest t;
    for (int i = 0; i < record::kFieldCount; ++i) {
        const auto setting = record::Setting(i);
        auto *control = t.find<QWidget>(settingsbinding::objectName(setting));
        QVERIFY(control);
        QGroupBox *box = nullptr;
        // Climbs from the control's parent and stops at the first group box, so with nested boxes
        // the innermost one counts.
        for (QWidget *up = control->parentWidget(); up && !box; up = up->parentWidget())
            box = qobject_cast<QGroupBox *>(up);
        QVERIFY2(box, settingsbinding::objectName(setting));
        QCOMPARE(sheet::groupOf(setting), box->title().trimmed());
    }
}

void TestWindowSheet::menuExportsTheWindowsSettings()
{
    WindowUnderTest t;
    t.window().loadGivenFile(testDataPath(QStringLiteral("distinct.bk")));
    // The window's current settings: one changed after the load.
    t.find<QLineEdit>("edtIndicativo")->setText(QStringLiteral("PU9ZZZ"));
    const QString path = m_dir.filePath(QStringLiteral("janela.csv"));
    // Queued before trigger(), which runs the export to its end before it returns. False leaves
    // the password masked.
    t.dialogs.sheetAnswers << SheetChoice{path, false};
    QAction *action = exportAction(t);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(t.dialogs.sheetDialogs, 1);
    QCOMPARE(t.dialogs.errors, QStringList());
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("Folha Exportada para Arquivo!\n\n") + path});
    // The expected values come from the controls, not from the loaded file, so the typed callsign
    // is among them.
    const record::Values values = settingsbinding::read(t.window().centralWidget());
    QCOMPARE(values[std::size_t(record::fieldIndex(record::Setting::Callsign))].text,
             QStringLiteral("PU9ZZZ"));
    QCOMPARE(fileContent(path), sheet::csv(values, false));
    QVERIFY(fileContent(path).contains(",callsign,PU9ZZZ\r\n"));
    QVERIFY(!fileContent(path).contains("9182"));
}

void TestWindowSheet::cancelWritesNothing()
{
    WindowUnderTest t;
    QAction *action = exportAction(t);
    QVERIFY(action);
    // The shared folder may already hold another test's sheet, so the listing is compared with
    // this one, not with an empty list. With no answer queued, the dialog counts as cancelled.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    action->trigger();
    QCOMPARE(t.dialogs.sheetDialogs, 1);
    QVERIFY(t.dialogs.messages.isEmpty());
    QVERIFY(t.dialogs.errors.isEmpty());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TestWindowSheet::passwordShownWhenTicked()
{
    WindowUnderTest t;
    t.window().loadGivenFile(testDataPath(QStringLiteral("distinct.bk")));
    const QString path = m_dir.filePath(QStringLiteral("senha.pdf"));
    t.dialogs.sheetAnswers << SheetChoice{path, true};
    exportAction(t)->trigger();
    QCOMPARE(t.dialogs.messages.size(), 1);
    const QByteArray pdf = fileContent(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    // Showing the password makes the sheet the user's alone, as a ".bk" is.
    QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

QTEST_MAIN(TestWindowSheet)
#include "tst_windowsheet.moc"
