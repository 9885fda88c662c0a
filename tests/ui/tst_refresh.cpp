// The control-state rules that tie controls to the identification switch, the beep rotation
// switches and the operating mode: what the user sees as soon as a switch changes, or a record
// is applied, with no wait.

#include "testdata.h"
#include "windowundertest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>

// Drives a fresh window per test, or per data row, and compares what its controls show with what
// is expected. The table-driven part turns short text steps into changes on named controls, then
// reads states back through keys that join a control name and an aspect. The other tests cover
// what a table cannot: real mouse and key events, a loaded record, and the record bytes built
// after controls are hidden. The window is shown and exposed before anything is changed. No window
// is shared between tests, so a switch left on in one cannot affect the next.
class TestRefresh : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with rules() by the _data suffix, so the two must be renamed together.
    void rules_data();
    void rules();
    void followsTheClicks();
    void appliedWithARecord();
    void neverChangesAValue();
};

namespace {

// The callsign's label goes with its edit, as a labelled edit's does.
const QStringList kIdentification{"chkReproduzirBeaconNoLink",
                                  "edtIndicativo",
                                  "lblIndicativo",
                                  "edtIntervaloBeacon",
                                  "intervaloBeacon",
                                  "lblIntervaloBeacon",
                                  "lblTomVelocidadeCW",
                                  "cmbTomCW",
                                  "cmbVelocidadeCW",
                                  "chkTocarVoiceID",
                                  "lblDuracaoVoiceID",
                                  "edtDuracaoVoiceID",
                                  "duracaoVoiceID",
                                  "lblSegundosVoiceID",
                                  "radVoiceIDHIGH",
                                  "radVoiceIDLOW",
                                  "cmbSeqVoiceID",
                                  "chkTocarBeepNoBeacon"};
// Kept apart from the link group below so that a row can expect one group enabled while the other
// stays disabled.
const QStringList kRotationRx{"edtIntervaloBeepRotativoNoRX", "lblIntervaloBeepRotativoNoRX",
                              "intervaloTrocaBeepRX", "lblHorasBeepRotativoNoRX"};
const QStringList kRotationLink{"edtIntervaloBeepRotativoLink", "lblIntervaloBeepRotativoLink",
                                "intervaloTrocaBeepLink", "lblHorasBeepRotativoLink"};

// Gives a whole group one expected state: the name "cmbTomCW" with on set to true becomes the
// entry "cmbTomCW/enabled" = true.
QVariantMap enabled(const QStringList &names, bool on)
{
    QVariantMap map;
    for (const QString &name : names)
        map[name + "/enabled"] = on;
    return map;
}

// Joins expectations so that a row can be written as a sum. The left map is taken by value, so the
// shared constants stay unchanged. Where both sides hold the same key, the right side wins.
QVariantMap operator+(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

const QVariantMap kConventional{
    {"lblCOSRX/text", "Rádio RX:"},
    {"lblCOSLINK/text", "Rádio Link:"},
    {"lblRecepcaoRX/text", "Recepção pelo RX"},
    {"lblRecepcaoLink/text", "Recepção pelo Link"},
    {"chkTocarBeepNoLink/visible", true},
    {"chkReproduzirBeaconNoLink/visible", true},
    {"chkRadioLinkDesabilitado/visible", true},
    {"radOpConvencional/bold", true},
    {"RadOpLinkDuplex/bold", false},
};
// Holds the same nine keys as kConventional, each with a different value, so a rule that misses
// one control fails in at least one of the two modes. A key added to one map belongs in the other
// too.
const QVariantMap kTwoWay{
    {"lblCOSRX/text", "Rádio A:"},
    {"lblCOSLINK/text", "Rádio B:"},
    {"lblRecepcaoRX/text", "Recepção pelo Rádio A"},
    {"lblRecepcaoLink/text", "Recepção pelo Rádio B"},
    {"chkTocarBeepNoLink/visible", false},
    {"chkReproduzirBeaconNoLink/visible", false},
    {"chkRadioLinkDesabilitado/visible", false},
    {"radOpConvencional/bold", false},
    {"RadOpLinkDuplex/bold", true},
};

} // namespace

// Each step of "steps" is "check:NAME" or "uncheck:NAME" (as a click or a record would),
// "styled:NAME" (italic and underlined), "no-mode" (neither mode button checked, which no switch
// reports) or "rules" (the window applies its rules). Nothing else applies them: a switch that
// changes does. Each key of "expected" is "NAME/what" with what one of enabled, visible, text,
// bold, italic, underline, checked.
void TestRefresh::rules_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QVariantMap>("expected");

    // With no steps, this row shows what the window looks like from its start alone. The
    // identification switch itself must stay enabled while its group is disabled, or the user
    // could not turn it on.
    QTest::newRow("defaults") << QStringList{}
                              << enabled(kIdentification, false) + enabled(kRotationRx, false) +
                                     enabled(kRotationLink, false) + kConventional +
                                     QVariantMap{{"chkSaidaLogica/text", "Saída Lógica Desligada"},
                                                 {"chkRptDesabilitado/bold", false},
                                                 {"chkTocarBeepNoBeacon/visible", false},
                                                 {"chkBeacon/enabled", true}};
    QTest::newRow("identification on: all seventeen and the callsign label enabled")
        << QStringList{"check:chkBeacon"}
        << enabled(kIdentification, true) + enabled(kRotationRx, false);
    // The box is disabled at this point, but setChecked works on disabled controls, so its state
    // can change without the identification being on.
    QTest::newRow("voice-ID follows the identification, not its own box")
        << QStringList{"check:chkTocarVoiceID"}
        << QVariantMap{{"duracaoVoiceID/enabled", false}, {"radVoiceIDLOW/enabled", false}};
    QTest::newRow("RX rotation on") << QStringList{"check:chkBeepRotativoNoRX"}
                                    << enabled(kRotationRx, true) + enabled(kRotationLink, false);
    QTest::newRow("link rotation on") << QStringList{"check:chkBeepRotativoLink"}
                                      << enabled(kRotationLink, true) + enabled(kRotationRx, false);
    QTest::newRow("two-way link") << QStringList{"check:RadOpLinkDuplex"} << kTwoWay;
    // Going there and back catches a rule that only acts in one direction: the texts, visibility
    // and bold set by the two-way mode must all be undone.
    QTest::newRow("back to conventional")
        << QStringList{"check:RadOpLinkDuplex", "check:radOpConvencional"} << kConventional;
    // The mode is chosen before the link-radio switch is shown or hidden, so it shows at once.
    QTest::newRow("neither mode checked: conventional forced")
        << QStringList{"no-mode", "rules"}
        << kConventional +
               QVariantMap{{"radOpConvencional/checked", true}, {"RadOpLinkDuplex/checked", false}};
    QTest::newRow("logic output on") << QStringList{"check:chkSaidaLogica"}
                                     << QVariantMap{{"chkSaidaLogica/text", "Saída Lógica Ativa"}};
    QTest::newRow("logic output off again")
        << QStringList{"check:chkSaidaLogica", "uncheck:chkSaidaLogica"}
        << QVariantMap{{"chkSaidaLogica/text", "Saída Lógica Desligada"}};
    QTest::newRow("repeater disabled turns bold") << QStringList{"check:chkRptDesabilitado"}
                                                  << QVariantMap{{"chkRptDesabilitado/bold", true}};
    // The first control gets its rules from being checked. Styling the second changes no switch,
    // so the explicit "rules" step is what resets its font.
    QTest::newRow("the whole style is set: italic and underline go")
        << QStringList{"styled:chkRptDesabilitado", "check:chkRptDesabilitado",
                       "styled:RadOpLinkDuplex", "rules"}
        << QVariantMap{{"chkRptDesabilitado/bold", true},
                       {"chkRptDesabilitado/italic", false},
                       {"chkRptDesabilitado/underline", false},
                       {"RadOpLinkDuplex/bold", false},
                       {"RadOpLinkDuplex/italic", false}};
}

void TestRefresh::rules()
{
    // The types and names here must match the columns added in rules_data(), or the fetch fails
    // when the test runs.
    QFETCH(QStringList, steps);
    QFETCH(QVariantMap, expected);

    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    for (const QString &step : steps) {
        // Takes what follows the first colon: "check:chkBeacon" gives "chkBeacon", while "rules"
        // and "no-mode" give an empty name that their branches do not use.
        const QString name = step.section(':', 1);
        if (step == "rules") {
            t.window().applyControlRules();
        } else if (step == "no-mode") {
            auto *a = t.find<QRadioButton>("radOpConvencional");
            auto *b = t.find<QRadioButton>("RadOpLinkDuplex");
            // Keeps the button's toggled signal from reaching the window, which would otherwise
            // see the change before the "rules" step. The block lasts until the end of this
            // branch.
            const QSignalBlocker silent(a);
            // An auto-exclusive button that is the checked one of its group cannot be unchecked
            // directly, so exclusivity is lifted for the change and put back afterwards. Without
            // this, setChecked(false) would have no effect.
            a->setAutoExclusive(false);
            a->setChecked(false);
            a->setAutoExclusive(true);
            // Confirms the starting point, since the row would prove nothing if either mode were
            // still checked.
            QVERIFY(!a->isChecked() && !b->isChecked());
            // The link-radio switch starts hidden, as in two-way mode.
            t.find<QWidget>("chkRadioLinkDesabilitado")->hide();
        } else if (step.startsWith("styled:")) {
            QWidget *widget = t.find<QWidget>(name.toLatin1());
            // Works on a copy of the current font, so bold and the remaining attributes stay as
            // the window left them.
            QFont font = widget->font();
            font.setItalic(true);
            font.setUnderline(true);
            widget->setFont(font);
        } else {
            // "uncheck:" does not begin with "check:", so it yields false here. Setting a state
            // the button already has emits no toggled signal.
            t.find<QAbstractButton>(name.toLatin1())->setChecked(step.startsWith("check:"));
        }
    }

    // The first mismatch ends the row, so later keys are not looked at. Map order is by key, not
    // the order in which the row lists them.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Splits "lblCOSRX/text" into the control "lblCOSRX" and the aspect "text".
        const QString name = it.key().section('/', 0, 0);
        const QString what = it.key().section('/', 1);
        QWidget *widget = t.find<QWidget>(name.toLatin1());
        QVERIFY2(widget, qPrintable(name));
        QVariant actual;
        // Visibility is read through isHidden() because isVisible() also turns false when a parent
        // is not showing, which says nothing about the rule. Text and checked have no branch of
        // their own and are read as Qt properties of the same name.
        if (what == "enabled")
            actual = widget->isEnabled();
        else if (what == "visible")
            actual = !widget->isHidden();
        else if (what == "bold")
            actual = widget->font().bold();
        else if (what == "italic")
            actual = widget->font().italic();
        else if (what == "underline")
            actual = widget->font().underline();
        else
            actual = widget->property(what.toLatin1());
        // The message carries the key and the value found, as the comparison alone would not tell
        // which control of the row failed.
        QVERIFY2(actual == it.value(), qPrintable(it.key() + ": " + actual.toString()));
    }
}

void TestRefresh::followsTheClicks()
{
    // The user clicks; what the rules say shows before anything else runs.
    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    auto *beacon = t.find<QAbstractButton>("chkBeacon");
    auto *tone = t.find<QWidget>("cmbTomCW");
    auto *logic = t.find<QAbstractButton>("chkSaidaLogica");
    // The tone box must start disabled, or finding it enabled after the click would prove nothing.
    QVERIFY(!tone->isEnabled());

    // Aims near the left edge, where the indicator is drawn. The centre of a control stretched
    // wider than its text may fall outside the area that reacts to a click.
    QTest::mouseClick(beacon, Qt::LeftButton, {}, QPoint(4, beacon->height() / 2));
    QVERIFY(beacon->isChecked());
    QVERIFY(tone->isEnabled());
    auto *twoWay = t.find<QAbstractButton>("RadOpLinkDuplex");
    QTest::mouseClick(twoWay, Qt::LeftButton, {}, QPoint(4, twoWay->height() / 2));
    QVERIFY(twoWay->isChecked());
    QCOMPARE(t.find<QLabel>("lblCOSRX")->text(), QStringLiteral("Rádio A:"));
    QVERIFY(t.find<QWidget>("chkTocarBeepNoLink")->isHidden());
    QTest::mouseClick(logic, Qt::LeftButton, {}, QPoint(4, logic->height() / 2));
    QCOMPARE(logic->text(), QStringLiteral("Saída Lógica Ativa"));
    // Switches the identification off by keyboard while the two-way mode is on, so the tone box
    // must follow its switch in that mode too.
    QTest::keyClick(beacon, Qt::Key_Space);
    QVERIFY(!beacon->isChecked());
    QVERIFY(!tone->isEnabled());
}

void TestRefresh::appliedWithARecord()
{
    // A record that turns the identification and the two-way link on shows them at once.
    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    // The checks on both switches come before those on the dependent controls, so a record that
    // was not applied is told apart from a rule that did not run.
    t.window().carregarConfig(testData(QStringLiteral("distinct.record")));
    QVERIFY(t.find<QAbstractButton>("chkBeacon")->isChecked());
    QVERIFY(t.find<QAbstractButton>("RadOpLinkDuplex")->isChecked());
    QVERIFY(t.find<QWidget>("cmbTomCW")->isEnabled());
    QCOMPARE(t.find<QLabel>("lblCOSRX")->text(), QStringLiteral("Rádio A:"));
    QVERIFY(t.find<QWidget>("chkRadioLinkDesabilitado")->isHidden());
}

void TestRefresh::neverChangesAValue()
{
    // Hidden and disabled controls keep their values and still go into the record.
    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    // Taken before any switch changes, as the baseline for the byte comparison at the end.
    const QByteArray before = t.window().montarConfig().value();
    t.find<QAbstractButton>("chkRadioLinkDesabilitado")->setChecked(true);
    t.find<QAbstractButton>("chkReproduzirBeaconNoLink")->setChecked(true);
    t.find<QAbstractButton>("chkTocarBeepNoLink")->setChecked(true);
    // Comes after the other three because this mode hides them: they must already be on for the
    // test to show that hiding keeps their values.
    t.find<QAbstractButton>("RadOpLinkDuplex")->setChecked(true);
    // Repeated runs must give the same result, so a rule that flips or accumulates something would
    // show up in the bytes.
    for (int i = 0; i < 3; ++i)
        t.window().applyControlRules();
    QVERIFY(t.find<QWidget>("chkRadioLinkDesabilitado")->isHidden());
    const QByteArray after = t.window().montarConfig().value();
    QCOMPARE(after.at(1), '1');  // play the identification on the link
    QCOMPARE(after.at(31), '1'); // beep on the link
    QCOMPARE(after.at(32), '1'); // two-way link
    QCOMPARE(after.at(50), '1'); // link radio disabled
    // Compares the rest of the record by cutting out the four positions checked above: byte 0,
    // bytes 2 to 30, bytes 33 to 49, and from 51 to the end. The lengths follow from the gaps, as
    // 2 + 29 = 31 and 33 + 17 = 50. If a position moves, both sides and the checks above must move
    // with it.
    QCOMPARE(after.left(1) + after.mid(2, 29) + after.mid(33, 17) + after.mid(51),
             before.left(1) + before.mid(2, 29) + before.mid(33, 17) + before.mid(51));
}

QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
