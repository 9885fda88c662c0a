// Which settings two records disagree on, and how the window words each value.

#include "record.h"
#include "settingsdiff.h"

#include <QTest>

using namespace colvetra;
using record::Setting;

// Test columns carry a Setting inside a QVariant, so QMetaType has to know the type. The macro
// specialises a template and must stand at global scope.
Q_DECLARE_METATYPE(record::Setting)

class TstSettingsDiff : public QObject {
    Q_OBJECT

private slots:
    void windowValue_data();
    void windowValue();
    void between_data();
    void between();
};

void TstSettingsDiff::windowValue_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("check box on") << Setting::Beacon << 1 << ""
                                  << "Ativado";
    QTest::newRow("check box off") << Setting::HideDtmf << 0 << ""
                                   << "Desativado";
    // The value 7 must read the same as 1, so a check box is worded by testing for non-zero, not
    // for equality with 1.
    QTest::newRow("any non-zero digit checks") << Setting::LogicOutput << 7 << ""
                                               << "Ativado";
    QTest::newRow("list item") << Setting::CwTone << 5 << ""
                               << "900Hz";
    // An index with no list entry still shows its raw number, here 21, and the next row expects
    // the same for a negative one.
    QTest::newRow("list index beyond the list") << Setting::RxBeep << 21 << ""
                                                << "fora da lista (21)";
    QTest::newRow("list without a choice") << Setting::CwTone << -1 << ""
                                           << "fora da lista (-1)";
    QTest::newRow("radio pair") << Setting::VoiceIdLevel << 0 << ""
                                << "LOW";
    QTest::newRow("number") << Setting::Tot << 180 << ""
                            << "180";
    QTest::newRow("callsign") << Setting::Callsign << 0 << "PY0XYZ"
                              << "PY0XYZ";
    // The digits travel in the text member: passed through the number, "0007" would come out as
    // "7".
    QTest::newRow("password keeps its zeros") << Setting::Password << 0 << "0007"
                                              << "0007";
}

void TstSettingsDiff::windowValue()
{
    QFETCH(Setting, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(settingsdiff::windowValue(record::field(setting), record::Value{number, text}), shown);
}

void TstSettingsDiff::between_data()
{
    // The rows must list settings in ascending field index and without repeats, because between()
    // matches them to the differences found position by position.
    QTest::addColumn<QList<Setting>>("changed");

    QTest::newRow("none") << QList<Setting>{};
    QTest::newRow("one") << QList<Setting>{Setting::Tot};
    QTest::newRow("first and last") << QList<Setting>{Setting::Beacon, Setting::LogicOutput};
    QTest::newRow("several kinds")
        << QList<Setting>{Setting::Callsign, Setting::CwTone, Setting::VoiceIdLevel,
                          Setting::Tolerance, Setting::Password};
}

void TstSettingsDiff::between()
{
    QFETCH(QList<Setting>, changed);
    const record::Values older = record::defaults(QStringLiteral("1234"));
    record::Values newer = older;
    for (const Setting s : changed) {
        // Both members change because the field's kind decides which one carries its value: a
        // callsign uses the text, a list the number. A field changed in both must still give one
        // difference.
        record::Value &v = newer[std::size_t(record::fieldIndex(s))];
        v.number += 1;
        v.text += QLatin1Char('9');
    }
    const QList<settingsdiff::Difference> found = settingsdiff::between(older, newer);
    // QCOMPARE leaves the function on a mismatch, so the loop below can index both lists with the
    // same i.
    QCOMPARE(found.size(), changed.size());
    for (int i = 0; i < found.size(); ++i) {
        const int index = record::fieldIndex(changed[i]);
        QCOMPARE(found[i].field, index);
        QVERIFY(found[i].older == older[std::size_t(index)]);
        QVERIFY(found[i].newer == newer[std::size_t(index)]);
    }
    // Equal records give an empty list, even when their values are not the defaults.
    QVERIFY(settingsdiff::between(newer, newer).isEmpty());
}

QTEST_APPLESS_MAIN(TstSettingsDiff)
#include "tst_settingsdiff.moc"
