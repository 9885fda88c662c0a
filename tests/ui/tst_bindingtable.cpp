// The table that binds each setting of the record to the window's control, checked on the
// window as the program builds it: every setting has a control of the kind its field says, the
// lists hold exactly the texts kept in tests/data/items.json, the radio pairs carry the
// captions kept there. And reading the settings asks the password first: a password no record
// can carry leaves every other control as it was.

#include "record.h"
#include "settingsbinding.h"
#include "testdata.h"
#include "updown.h"
#include "windowundertest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using colvetra::record::Kind;
using colvetra::record::Setting;

Q_DECLARE_METATYPE(colvetra::record::Setting)

namespace {

// The texts the user sees in each list and on each radio pair, by the setting's JSON key,
// written out apart from the program.
QJsonObject itemsFile()
{
    return QJsonDocument::fromJson(testData(QStringLiteral("items.json"))).object();
}

QStringList expectedItems(const colvetra::record::Field &field)
{
    QStringList items;
    for (const QJsonValue &item : itemsFile().value(QLatin1String(field.key)).toArray())
        items << item.toString();
    return items;
}

} // namespace

class TestBindingTable : public QObject {
    Q_OBJECT
private slots:
    void everySettingHasItsControl_data();
    void everySettingHasItsControl();
    void itemsFileNamesEveryChoice();
    void wrongPasswordReadsNothing_data();
    void wrongPasswordReadsNothing();
    void wrongPasswordSavesNothing();
};

void TestBindingTable::everySettingHasItsControl_data()
{
    QTest::addColumn<Setting>("setting");
    for (const auto &field : colvetra::record::fields())
        QTest::newRow(field.key) << field.setting;
}

void TestBindingTable::everySettingHasItsControl()
{
    QFETCH(Setting, setting);
    const auto &field = colvetra::record::field(setting);
    const char *name = colvetra::settingsbinding::objectName(setting);
    QVERIFY2(name, qPrintable(QStringLiteral("no control bound to ") + field.key));

    WindowUnderTest t;
    QWidget *control = t.find<QWidget>(name);
    QVERIFY2(control, name);
    switch (field.kind) {
    case Kind::Flag:
        QVERIFY2(qobject_cast<QCheckBox *>(control), name);
        break;
    case Kind::Choice: {
        // The first button is the one a "1" picks; its partner sits beside it.
        auto *first = qobject_cast<QRadioButton *>(control);
        QVERIFY2(first, name);
        QStringList captions{first->text()};
        for (auto *sibling :
             first->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly)) {
            if (sibling != first)
                captions << sibling->text();
        }
        QCOMPARE(captions, expectedItems(field));
        break;
    }
    case Kind::List: {
        auto *combo = qobject_cast<QComboBox *>(control);
        QVERIFY2(combo, name);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, expectedItems(field));
        break;
    }
    case Kind::Number:
        QVERIFY2(qobject_cast<colvetra::UpDown *>(control), name);
        break;
    case Kind::Callsign:
    case Kind::Tolerance:
    case Kind::Password:
        QVERIFY2(qobject_cast<QLineEdit *>(control), name);
        break;
    }
}

void TestBindingTable::itemsFileNamesEveryChoice()
{
    // Every list and radio pair has its texts in the file, and the file names nothing else, so
    // the comparison above covers them all.
    QStringList choices;
    for (const auto &field : colvetra::record::fields()) {
        const bool hasItems = field.kind == Kind::List || field.kind == Kind::Choice;
        if (hasItems)
            choices << QString::fromLatin1(field.key);
        QVERIFY2(expectedItems(field).isEmpty() != hasItems, field.key);
    }
    QStringList keys = itemsFile().keys();
    keys.sort();
    choices.sort();
    QCOMPARE(keys, choices);
}

void TestBindingTable::wrongPasswordReadsNothing_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("three digits") << "123" << false;
    QTest::newRow("empty") << "" << false;
    // The same edits with a password that fits: now the up-downs are read, and clamp.
    QTest::newRow("four digits") << "4826" << true;
}

void TestBindingTable::wrongPasswordReadsNothing()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    WindowUnderTest t;
    t.find<QLineEdit>("edtSenha")->setText(password);
    t.find<QLineEdit>("edtIntervaloBeacon")->setText(QStringLiteral("150"));
    t.find<QLineEdit>("edtTempoMaxTX")->setText(QStringLiteral("900"));
    t.find<QLineEdit>("edtCooler")->setText(QStringLiteral("abc"));

    const auto record = t.window().montarConfig();
    QCOMPARE(bool(record), accepted);
    if (accepted) {
        QVERIFY(t.dialogs.messages.isEmpty());
        QCOMPARE(t.find<QLineEdit>("edtIntervaloBeacon")->text(), QStringLiteral("99"));
        QCOMPARE(t.find<QLineEdit>("edtTempoMaxTX")->text(), QStringLiteral("253"));
        QCOMPARE(t.find<QLineEdit>("edtCooler")->text(), QStringLiteral("30"));
    } else {
        QCOMPARE(t.dialogs.messages, QStringList{colvetra::record::passwordMessage()});
        QCOMPARE(t.find<QLineEdit>("edtIntervaloBeacon")->text(), QStringLiteral("150"));
        QCOMPARE(t.find<QLineEdit>("edtTempoMaxTX")->text(), QStringLiteral("900"));
        QCOMPARE(t.find<QLineEdit>("edtCooler")->text(), QStringLiteral("abc"));
    }
}

void TestBindingTable::wrongPasswordSavesNothing()
{
    QTemporaryDir dir;
    WindowUnderTest t;
    t.find<QLineEdit>("edtSenha")->setText(QStringLiteral("123"));
    t.find<QLineEdit>("edtIntervaloBeacon")->setText(QStringLiteral("150"));
    t.dialogs.fileNames << dir.filePath(QStringLiteral("x.bk"));
    t.window().btSalvarConfigArquivoClick();
    QCOMPARE(t.dialogs.messages, QStringList{colvetra::record::passwordMessage()});
    QVERIFY(t.dialogs.errors.isEmpty());
    QCOMPARE(t.find<QLineEdit>("edtIntervaloBeacon")->text(), QStringLiteral("150"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.bk"))));
}

QTEST_MAIN(TestBindingTable)
#include "tst_bindingtable.moc"
