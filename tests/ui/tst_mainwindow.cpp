// The main window as it starts: every control with its default, the window's size with and
// without the console, the port list, menus, pictures, link label and About window.

#include "boardlink.h"
#include "buildsettings.h"
#include "console.h"
#include "frmsobre.h"
#include "readcycle.h"
#include "testdata.h"
#include "updown.h"
#include "windowundertest.h"
#include "writecycle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Starts the main window and checks what it shows and how it answers clicks, typing and menu
// items. Each test builds its own WindowUnderTest, so no state passes from one to the next, and
// finds controls by their object names; renaming a control therefore breaks its tests. Dialogs,
// opened links and file requests are recorded in t.dialogs, where the tests read them back. The
// control defaults are a table of maps, filled by controlDefaults_data() and interpreted key by
// key in controlDefaults(), so a new kind of check needs a branch there unless it is a plain Qt
// property.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void controlDefaults_data();
    void controlDefaults();
    void everyComboIsADropDownList();
    void typing_data();
    void typing();
    void window();
    void sizeFollowsTheConsole();
    void portList_data();
    void portList();
    void portListIsReadAgainWhenOpened();
    void menus();
    void popupMenuOnRightClick_data();
    void popupMenuOnRightClick();
    void pictures();
    void linkLabel();
    void aboutWindow();
    void timersAndPorts();
};

namespace {

// Gives the texts in list order, and an empty list for an empty combo. The pointer is used
// unchecked, so it must be a real combo box.
QStringList items(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// The texts of a list or of a radio pair's two buttons, kept once in tests/data.
QStringList itemsOf(const char *key)
{
    // A key that is not in the file gives an empty list and no error. Callers that take an
    // element, such as itemsOf("mode")[1], therefore need the key to be there with enough entries.
    QStringList list;
    const QJsonObject file =
        QJsonDocument::fromJson(testData(QStringLiteral("items.json"))).object();
    for (const QJsonValue &item : file.value(QLatin1String(key)).toArray())
        list << item.toString();
    return list;
}

// Where a control sits inside its parent's client area (below a group box's caption).
QPoint clientPos(const QWidget *widget)
{
    // Qt measures pos() from the parent's outer corner, caption included. If a group box's
    // contents start at (1, 18), a control at pos (9, 18) is reported as (8, 0). Children of any
    // other parent keep their pos() as it is.
    QPoint pos = widget->pos();
    if (auto *box = qobject_cast<const QGroupBox *>(widget->parentWidget()))
        pos -= box->contentsRect().topLeft();
    return pos;
}

} // namespace

// One row per control; each key of the map is checked:
//  a property name (text, checked, currentIndex, placeholderText, maxLength, readOnly,
//  enabled, minimum, maximum, title, alignment), or
//  "items", "hidden", "pos", "size", "bold", "family", "pixelSize", "position", "buddy",
//  "contents" (what the console holds).
void TestMainWindow::controlDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("expected");
    // Held as an int because controlDefaults() turns the control's alignment into an int too; the
    // two are then compared as plain numbers.
    const QVariant centred = int(Qt::AlignCenter);
    // The control's name serves both as the row's tag and as the name to look up, so a failing row
    // says at once which control is wrong.
    auto row = [](const char *name, const QVariantMap &map) {
        QTest::newRow(name) << QString::fromLatin1(name) << map;
    };

    // Top area.
    row("lblTitulo", {{"text", "COLVETRA"},
                      {"pos", QPoint(-1, 0)},
                      {"size", QSize(313, 25)},
                      {"bold", true},
                      {"family", "Sans"},
                      {"pixelSize", 17},
                      {"alignment", centred}});
    row("lblPorta", {{"text", "Porta:"}, {"pos", QPoint(3, 18)}});
    // controlDefaults() builds its window without naming any ports, so this single entry is the
    // list WindowUnderTest gives by default. Other lists are tried in portList().
    row("cmbSerial", {{"items", QStringList{"ttyUSB0"}},
                      {"currentIndex", 0},
                      {"pos", QPoint(3, 33)},
                      {"size", QSize(65, 23)}});
    row("btLerPlaca", {{"text", "Ler Placa"},
                       {"pos", QPoint(70, 24)},
                       {"size", QSize(68, 33)},
                       {"enabled", true}});
    row("btGravarPlaca", {{"text", "Gravar Placa"},
                          {"pos", QPoint(139, 24)},
                          {"size", QSize(80, 33)},
                          {"enabled", true}});
    row("btAbrirConfigSalva", {{"pos", QPoint(224, 24)}, {"size", QSize(32, 32)}});
    row("btSalvarConfigArquivo", {{"pos", QPoint(258, 24)}, {"size", QSize(32, 32)}});
    row("lblOcupado", {{"text", "Lendo dados ..."},
                       {"pos", QPoint(0, 0)},
                       {"hidden", true},
                       {"bold", true},
                       {"italic", true},
                       {"family", "Sans"},
                       {"pixelSize", 13}});
    // This label, btDebug and the console start hidden and lie at x 304 or beyond, to the right of
    // the left column. sizeFollowsTheConsole() shows them and hides them again through the menu's
    // handler.
    row("lblDebugSerial", {{"text", "DEBUG SERIAL:"},
                           {"pos", QPoint(304, 32)},
                           {"size", QSize(424, 25)},
                           {"hidden", true},
                           {"alignment", centred}});
    row("btDebug", {{"text", "Conectar"},
                    {"pos", QPoint(584, 31)},
                    {"size", QSize(123, 25)},
                    {"hidden", true},
                    {"enabled", true}});
    // Its bottom edge is 63 + 490 = 553, the same as that of lblSite (536 + 17). That is why
    // showing the console widens the window and leaves its height alone; moving either one changes
    // the sums in sizeFollowsTheConsole().
    row("console",
        {{"pos", QPoint(304, 63)}, {"size", QSize(600, 490)}, {"hidden", true}, {"contents", ""}});
    row("lblSite", {{"text", colvetra::buildsettings::kLinkCaption},
                    {"pos", QPoint(9, 536)},
                    {"size", QSize(295, 17)},
                    {"bold", true},
                    {"underline", true},
                    {"family", "Sans"},
                    {"pixelSize", 13},
                    {"alignment", centred}});

    // Identification.
    row("GroupBeacon",
        {{"title", " Identificação "}, {"pos", QPoint(8, 56)}, {"size", QSize(136, 240)}});
    row("chkBeacon", {{"text", "Ativar Identificação"},
                      {"checked", false},
                      {"pos", QPoint(8, 0)},
                      {"enabled", true}});
    row("chkReproduzirBeaconNoLink", {{"text", "Reproduzir no Link"},
                                      {"checked", false},
                                      {"pos", QPoint(8, 18)},
                                      {"enabled", false}});
    row("lblIntervaloBeacon",
        {{"text", "Intervalo:"}, {"pos", QPoint(72, 40)}, {"enabled", false}});
    row("lblIndicativo", {{"text", "Indicativo"}, {"buddy", "edtIndicativo"}});
    // Disabled at the start, as chkBeacon is unchecked. typing() checks that box first, since a
    // disabled field takes no keys.
    row("edtIndicativo", {{"text", ""},
                          {"placeholderText", "PY0XYZ"},
                          {"maxLength", 10},
                          {"readOnly", false},
                          {"pos", QPoint(6, 58)},
                          {"size", QSize(56, 23)},
                          {"enabled", false}});
    // The text must agree with the position of intervaloBeacon, whose buddy this field is: both
    // say 10. The same pairing holds for the other fields with an up-down beside them, so a
    // changed default has to be changed in both rows.
    row("edtIntervaloBeacon", {{"text", "10"},
                               {"placeholderText", "10"},
                               {"readOnly", false},
                               {"pos", QPoint(70, 58)},
                               {"size", QSize(41, 23)},
                               {"alignment", centred},
                               {"enabled", false}});
    row("intervaloBeacon", {{"minimum", 1},
                            {"maximum", 99},
                            {"position", 10},
                            {"buddy", "edtIntervaloBeacon"},
                            {"pos", QPoint(111, 58)},
                            {"enabled", false}});
    row("lblTomVelocidadeCW",
        {{"text", "Tom e Velocidade CW:"}, {"pos", QPoint(7, 83)}, {"enabled", false}});
    // Indexes count from zero, so 5 is the sixth entry of the list in items.json. Adding an entry
    // ahead of it moves the default to another text without failing the index check.
    row("cmbTomCW", {{"items", itemsOf("cw_tone")},
                     {"currentIndex", 5},
                     {"pos", QPoint(6, 100)},
                     {"size", QSize(72, 23)},
                     {"enabled", false}});
    row("cmbVelocidadeCW", {{"items", itemsOf("cw_speed")},
                            {"currentIndex", 3},
                            {"pos", QPoint(86, 100)},
                            {"size", QSize(43, 23)},
                            {"enabled", false}});
    row("chkTocarVoiceID", {{"text", "Módulo Voice-ID"},
                            {"checked", false},
                            {"pos", QPoint(6, 128)},
                            {"enabled", false}});
    row("lblDuracaoVoiceID", {{"text", "Duração:"}, {"pos", QPoint(7, 146)}, {"enabled", false}});
    row("edtDuracaoVoiceID", {{"text", "10"},
                              {"readOnly", true},
                              {"pos", QPoint(7, 162)},
                              {"size", QSize(32, 23)},
                              {"enabled", false}});
    row("duracaoVoiceID", {{"minimum", 5},
                           {"maximum", 59},
                           {"position", 10},
                           {"buddy", "edtDuracaoVoiceID"},
                           {"pos", QPoint(39, 162)}});
    row("lblSegundosVoiceID", {{"text", "S"}, {"pos", QPoint(59, 165)}, {"enabled", false}});
    // The pair's texts share one list: entry 0 is this button's and entry 1 is that of
    // radVoiceIDLOW. Swapping them in the file swaps the captions expected here.
    row("radVoiceIDHIGH", {{"text", itemsOf("voice_id_level")[0]},
                           {"checked", true},
                           {"pos", QPoint(80, 146)},
                           {"enabled", false}});
    row("radVoiceIDLOW",
        {{"text", itemsOf("voice_id_level")[1]}, {"checked", false}, {"pos", QPoint(80, 166)}});
    row("cmbSeqVoiceID", {{"items", itemsOf("voice_id_order")},
                          {"currentIndex", 0},
                          {"pos", QPoint(6, 189)},
                          {"size", QSize(120, 23)},
                          {"enabled", false}});

    // Courtesy beep.
    row("GroupBeep",
        {{"title", " Bip de Cortesia "}, {"pos", QPoint(152, 56)}, {"size", QSize(152, 240)}});
    row("lblRecepcaoRX", {{"text", "Recepção pelo RX"}, {"bold", true}, {"pos", QPoint(8, 0)}});
    row("cmbBeepRX", {{"items", itemsOf("rx_beep")},
                      {"currentIndex", 1},
                      {"pos", QPoint(8, 18)},
                      {"size", QSize(128, 23)}});
    row("chkBeepRotativoNoRX",
        {{"text", "Bip Rotativo"}, {"checked", false}, {"pos", QPoint(8, 42)}});
    row("lblIntervaloBeepRotativoNoRX",
        {{"text", "Intervalo:"}, {"pos", QPoint(8, 65)}, {"enabled", false}});
    row("edtIntervaloBeepRotativoNoRX", {{"text", "6"},
                                         {"placeholderText", "Ex: 6"},
                                         {"readOnly", true},
                                         {"pos", QPoint(64, 62)},
                                         {"size", QSize(30, 23)},
                                         {"enabled", false}});
    row("intervaloTrocaBeepRX", {{"minimum", 1},
                                 {"maximum", 99},
                                 {"position", 6},
                                 {"buddy", "edtIntervaloBeepRotativoNoRX"},
                                 {"pos", QPoint(94, 62)},
                                 {"enabled", false}});
    row("lblHorasBeepRotativoNoRX",
        {{"text", "horas"}, {"pos", QPoint(115, 65)}, {"enabled", false}});
    row("lblRecepcaoLink",
        {{"text", "Recepção pelo Link"}, {"bold", true}, {"pos", QPoint(8, 90)}});
    row("cmbBeepLink", {{"items", itemsOf("link_beep")},
                        {"currentIndex", 2},
                        {"pos", QPoint(8, 107)},
                        {"size", QSize(128, 23)}});
    row("chkBeepRotativoLink",
        {{"text", "Bip Rotativo"}, {"checked", false}, {"pos", QPoint(8, 130)}});
    row("lblIntervaloBeepRotativoLink",
        {{"text", "Intervalo:"}, {"pos", QPoint(8, 154)}, {"enabled", false}});
    row("edtIntervaloBeepRotativoLink", {{"text", "6"},
                                         {"readOnly", true},
                                         {"pos", QPoint(64, 150)},
                                         {"size", QSize(30, 23)},
                                         {"enabled", false}});
    row("intervaloTrocaBeepLink", {{"minimum", 1},
                                   {"maximum", 99},
                                   {"position", 6},
                                   {"buddy", "edtIntervaloBeepRotativoLink"},
                                   {"pos", QPoint(94, 150)},
                                   {"enabled", false}});
    row("lblHorasBeepRotativoLink",
        {{"text", "horas"}, {"pos", QPoint(114, 154)}, {"enabled", false}});
    // Both checked and hidden: a hidden box keeps its state, so the default is verified even
    // though the user cannot see it.
    row("chkTocarBeepNoBeacon", {{"text", "Bip na Identificação"},
                                 {"checked", true},
                                 {"hidden", true},
                                 {"pos", QPoint(7, 176)}});
    row("chkTocarBeepNoLink", {{"text", "Tocar o Bip no Link"},
                               {"checked", false},
                               {"hidden", false},
                               {"pos", QPoint(7, 189)}});

    // Repeater operation.
    row("GroupFunc", {{"title", " Funcionamento da Repetidora "},
                      {"pos", QPoint(7, 297)},
                      {"size", QSize(296, 239)},
                      {"family", "Sans"},
                      {"pixelSize", 13}});
    // The list's order is the reverse of the screen's. This button is the upper one, at y -2, and
    // takes entry 1, while RadOpLinkDuplex below it, at y 18, takes entry 0.
    row("radOpConvencional",
        {{"text", itemsOf("mode")[1]}, {"checked", true}, {"bold", true}, {"pos", QPoint(5, -2)}});
    row("RadOpLinkDuplex", {{"text", itemsOf("mode")[0]},
                            {"checked", false},
                            {"bold", false},
                            {"pos", QPoint(5, 18)}});
    row("lblConfigCOR", {{"text", "Configuração de COR dos Rádios:"},
                         {"bold", true},
                         {"family", "Segoe UI"},
                         {"pixelSize", 12},
                         {"pos", QPoint(3, 40)}});
    row("lblCOSRX",
        {{"text", "Rádio RX:"}, {"pos", QPoint(3, 62)}, {"family", "Sans"}, {"pixelSize", 13}});
    row("cmbCOSRX", {{"items", itemsOf("rx_cor")},
                     {"currentIndex", 0},
                     {"pos", QPoint(72, 56)},
                     {"size", QSize(207, 24)}});
    row("lblCOSLINK", {{"text", "Rádio Link:"}, {"pos", QPoint(3, 88)}});
    row("cmbCOSLINK", {{"items", itemsOf("link_cor")},
                       {"currentIndex", 0},
                       {"pos", QPoint(72, 83)},
                       {"size", QSize(208, 24)}});
    row("lblTempoMaxTX", {{"text", "TOT:"}, {"pos", QPoint(3, 116)}});
    row("edtTempoMaxTX", {{"text", "180"},
                          {"readOnly", true},
                          {"maxLength", 3},
                          {"pos", QPoint(35, 112)},
                          {"size", QSize(39, 24)}});
    row("duracaoTOT", {{"minimum", 0},
                       {"maximum", 253},
                       {"position", 180},
                       {"buddy", "edtTempoMaxTX"},
                       {"pos", QPoint(74, 112)}});
    row("lblTolerancia", {{"text", "Rab:"}, {"pos", QPoint(99, 116)}});
    row("edtTolerancia", {{"text", "500"},
                          {"placeholderText", "500"},
                          {"maxLength", 4},
                          {"readOnly", false},
                          {"alignment", centred},
                          {"pos", QPoint(132, 112)},
                          {"size", QSize(52, 24)}});
    row("lblCooler", {{"text", "Cooler:"}, {"pos", QPoint(192, 116)}});
    row("edtCooler", {{"text", "30"},
                      {"placeholderText", "30"},
                      {"readOnly", true},
                      {"maxLength", 3},
                      {"pos", QPoint(235, 112)},
                      {"size", QSize(31, 24)}});
    row("duracaoCooler", {{"minimum", 0},
                          {"maximum", 253},
                          {"position", 30},
                          {"buddy", "edtCooler"},
                          {"pos", QPoint(266, 112)}});
    row("chkRptDesabilitado", {{"text", "Repetidor Desabilitado"},
                               {"checked", false},
                               {"bold", false},
                               {"pos", QPoint(115, 136)}});
    row("lblSenha", {{"text", "Senha DTMF:"},
                     {"family", "Segoe UI"},
                     {"pixelSize", 13},
                     {"pos", QPoint(3, 139)}});
    row("chkSaidaLogica",
        {{"text", "Saída Lógica Desligada"}, {"checked", false}, {"pos", QPoint(115, 156)}});
    // The expected text comes from the build settings, so a build with another default password
    // needs no change here. The limit of four characters is tried with real keys in typing_data().
    row("edtSenha", {{"text", colvetra::buildsettings::kDefaultPassword},
                     {"maxLength", 4},
                     {"readOnly", false},
                     {"alignment", centred},
                     {"pos", QPoint(3, 162)},
                     {"size", QSize(104, 24)}});
    row("chkAlarmeDesabilitado",
        {{"text", "Alarme da Entrada Lógica"}, {"checked", true}, {"pos", QPoint(115, 176)}});
    row("chkEsconderDTMF", {{"text", "Esconde DTMF"}, {"checked", true}, {"pos", QPoint(0, 192)}});
    row("chkRadioLinkDesabilitado", {{"text", "Rádio Link Desabilitado"},
                                     {"checked", false},
                                     {"hidden", false},
                                     {"pos", QPoint(115, 196)}});
}

// Reads each key of the row's map from the live control and compares it with the wanted value.
// Keys that need a cast, a font or a conversion have their own branch; the rest are read as Qt
// properties. The first mismatch ends the row, and the map is walked in alphabetical order of its
// keys, not in the order they were written.
void TestMainWindow::controlDefaults()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, expected);

    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    // Looked up as a plain QWidget because the rows cover labels, buttons, fields, group boxes and
    // more. The check below stops the row before a missing control is used.
    QWidget *widget = t.window().findChild<QWidget *>(name);
    QVERIFY2(widget, "no such control");

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString key = it.key();
        const QByteArray what = (name + " " + key).toUtf8();
        QVariant actual;
        // The "items", "contents" and "position" branches use the result of their cast without a
        // check, so those keys may only stand in rows whose control is a combo box, the console or
        // an up-down.
        if (key == "items")
            actual = items(qobject_cast<QComboBox *>(widget));
        else if (key == "hidden")
            actual = widget->isHidden();
        else if (key == "pos")
            actual = clientPos(widget);
        else if (key == "size")
            actual = widget->size();
        else if (key == "bold")
            actual = widget->font().bold();
        else if (key == "italic")
            actual = widget->font().italic();
        else if (key == "underline")
            actual = widget->font().underline();
        else if (key == "family")
            actual = widget->font().family();
        else if (key == "pixelSize")
            actual = widget->font().pixelSize();
        else if (key == "contents")
            actual = qobject_cast<colvetra::Console *>(widget)->toPlainText();
        else if (key == "position")
            actual = qobject_cast<colvetra::UpDown *>(widget)->position();
        else if (key == "buddy") {
            // An up-down and a label each have a buddy of their own kind, hence the two casts. A
            // control with no buddy gives an empty string, which is still a valid value, so the
            // row fails on the comparison and prints the name that was wanted.
            QWidget *buddy = nullptr;
            if (auto *upDown = qobject_cast<colvetra::UpDown *>(widget))
                buddy = upDown->buddy();
            else if (auto *label = qobject_cast<QLabel *>(widget))
                buddy = label->buddy();
            actual = buddy ? buddy->objectName() : QString();
        } else if (key == "alignment")
            actual = int(widget->property("alignment").value<Qt::Alignment>());
        else
            actual = widget->property(key.toLatin1());
        // property() gives an invalid value for a name the control does not have, so a misspelt
        // key in the table fails here and is not quietly compared.
        QVERIFY2(actual.isValid(), what);
        QVariant wanted = it.value();
        // Text given as raw bytes is read as UTF-8, so that accented captions compare as the same
        // characters the control holds.
        if (wanted.userType() == QMetaType::QByteArray || wanted.userType() == QMetaType::Char)
            wanted = QString::fromUtf8(wanted.toByteArray());
        // When the control reports text and the row holds another type, the wanted value is turned
        // into text: a wanted 6 would match a field reading "6".
        if (actual.userType() == QMetaType::QString && wanted.userType() != QMetaType::QString)
            wanted = wanted.toString();
        // Points and sizes are compared by value but do not convert to text, so for "pos" and
        // "size" the message names the control and the key with nothing useful around the "!=".
        QVERIFY2(actual == wanted,
                 (what + ": " + actual.toString().toUtf8() + " != " + wanted.toString().toUtf8())
                     .constData());
    }
}

void TestMainWindow::everyComboIsADropDownList()
{
    WindowUnderTest t;
    const auto combos = t.window().findChildren<QComboBox *>();
    // The count keeps the loop from passing on an empty list, and makes anyone who adds a combo
    // box look at this test. The eight are the port list and the seven combos whose items come
    // from items.json.
    QCOMPARE(combos.size(), 8);
    for (QComboBox *combo : combos)
        QVERIFY2(!combo->isEditable(), qPrintable(combo->objectName()));
}

void TestMainWindow::typing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    // The letters are refused one by one and the digits around them stay: 1, 5 and 0 get in.
    QTest::newRow("interval takes digits only") << "edtIntervaloBeacon"
                                                << "1a5b0"
                                                << "150";
    // The "x" is refused and does not use up a place, so 1234 fills the four places and the 5 and
    // the 6 are dropped.
    QTest::newRow("password takes four digits") << "edtSenha"
                                                << "12x3456"
                                                << "1234";
    QTest::newRow("Rab takes four digits") << "edtTolerancia"
                                           << "98765"
                                           << "9876";
    // Thirteen characters are typed and the first ten stay, the hyphen among them. The letters
    // stay in lower case as typed.
    QTest::newRow("callsign takes ten characters") << "edtIndicativo"
                                                   << "py0xyz-abcdef"
                                                   << "py0xyz-abc";
    // "ç" and "ã" are refused, while the space and "~", the first and last printable ASCII
    // characters, are accepted.
    QTest::newRow("callsign takes printable ASCII only") << "edtIndicativo"
                                                         << "açã o~"
                                                         << "a o~";
}

void TestMainWindow::typing()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, expected);

    WindowUnderTest t;
    // Enables the identification fields, two of which are typed into below. The rows for other
    // fields do not depend on it.
    t.find<QAbstractButton>("chkBeacon")->setChecked(true);
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    auto *line = t.find<QLineEdit>(edit.toLatin1());
    // Removes the default text, such as the "10" of edtIntervaloBeacon, which would otherwise take
    // up places and end up in the result.
    line->clear();
    line->setFocus();
    // One key event per character, accented ones too, as a keyboard sends them.
    for (const QChar c : typed) {
        // A line edit inserts the event's text and not its key code, so Key_unknown serves for
        // every character. Sending them singly lets the field refuse one and keep its neighbours,
        // and sending them straight to the field means the test does not depend on which window
        // the desktop has made active.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(line, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(line, &release);
    }
    QCOMPARE(line->text(), expected);
}

void TestMainWindow::window()
{
    WindowUnderTest t;
    TfrmPrincipal &w = t.window();
    QCOMPARE(w.objectName(), QStringLiteral("frmPrincipal"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Colvetra"));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(w.font().pixelSize(), 12);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Not resizable.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    // With the minimum equal to the maximum, this shows that the window really took the fixed size
    // when it was shown.
    QCOMPARE(w.size(), w.minimumSize());
    // Centred on the screen the first time it is shown.
    const QPoint centre = w.screen()->availableGeometry().center();
    // The distance is the horizontal and the vertical offset added together, so being off by (1,
    // 2) counts as 3 and passes. The few pixels allow for the rounding of centres to whole pixels.
    // On failure both centres are printed, the window's first.
    QVERIFY2((w.geometry().center() - centre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2 %3,%4")
                            .arg(w.geometry().center().x())
                            .arg(w.geometry().center().y())
                            .arg(centre.x())
                            .arg(centre.y())));
}

void TestMainWindow::sizeFollowsTheConsole()
{
    WindowUnderTest t;
    TfrmPrincipal &w = t.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *console = t.find<QWidget>("console");
    QVERIFY(console->isHidden());

    // Only the left column: the title label, about 313 pixels, is the widest.
    const QSize narrow = w.size();
    // The menu bar's height depends on the style and the font, so it is measured and taken off
    // before the height is compared with fixed numbers.
    const int menu = w.menuBar()->height();
    QVERIFY2(narrow.width() >= 313 && narrow.width() <= 320,
             qPrintable(QString::number(narrow.width())));
    // 553 is the bottom edge of the lowest control, lblSite (536 + 17), and 5 is the margin below
    // it.
    QCOMPARE(narrow.height() - menu, 553 + 5);

    // The handler is a switch: this call shows the console with its label and button, and the
    // second call further down hides all three.
    w.menuDebugSerialClick();
    QVERIFY(!console->isHidden());
    QVERIFY(!t.find<QWidget>("lblDebugSerial")->isHidden());
    QVERIFY(!t.find<QWidget>("btDebug")->isHidden());
    // The console starts at 304 and is 600 wide, and the same margin of 5 follows it, which makes
    // 909.
    QCOMPARE(w.width(), 304 + 600 + 5);
    QCOMPARE(w.height(), narrow.height());
    // The central widget alone, without the menu bar: 553 + 5 again, now with the console showing.
    QCOMPARE(w.centralWidget()->height(), 558);

    w.menuDebugSerialClick();
    QVERIFY(console->isHidden());
    QVERIFY(t.find<QWidget>("lblDebugSerial")->isHidden());
    QVERIFY(t.find<QWidget>("btDebug")->isHidden());
    // Compared with the size measured at the start, so that showing and hiding the console leaves
    // no pixel behind.
    QCOMPARE(w.size(), narrow);
}

void TestMainWindow::portList_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("selected");

    QTest::newRow("two ports, the first selected")
        << "COM3,COM4" << QStringList{"COM3", "COM4"} << "COM3";
    QTest::newRow("one port, selected") << "COM5" << QStringList{"COM5"} << "COM5";
    // Splitting an empty text at commas would give one empty name, so this row makes sure that the
    // list has no blank entry.
    QTest::newRow("none") << "" << QStringList{} << "";
    // The blanks stand only at the two ends of the whole text; blanks around the commas are not
    // tried here.
    QTest::newRow("blanks around the list")
        << "  ttyUSB0,ttyACM0 " << QStringList{"ttyUSB0", "ttyACM0"} << "ttyUSB0";
    // The path stays as given: the "/dev/" is not cut off, though the other rows have short names.
    QTest::newRow("names as listed")
        << "/dev/ttyUSB0" << QStringList{"/dev/ttyUSB0"} << "/dev/ttyUSB0";
}

void TestMainWindow::portList()
{
    QFETCH(QString, listed);
    QFETCH(QStringList, expected);
    QFETCH(QString, selected);

    WindowUnderTest t(listed);
    auto *ports = t.find<QComboBox>("cmbSerial");
    QCOMPARE(items(ports), expected);
    QCOMPARE(ports->currentText(), selected);
    // -1 is Qt's index for "nothing selected", which goes with the empty current text of the
    // "none" row.
    QCOMPARE(ports->currentIndex(), expected.isEmpty() ? -1 : 0);
}

void TestMainWindow::portListIsReadAgainWhenOpened()
{
    WindowUnderTest t("COM3,COM4");
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    auto *ports = t.find<QComboBox>("cmbSerial");
    // Picks COM4, so that the first port is not the one chosen; otherwise keeping the choice and
    // falling back to the first port would look the same.
    ports->setCurrentIndex(1);

    // An adapter plugged in after start: it appears, and the chosen port stays chosen.
    t.ports = "COM1,COM4,COM7";
    // Opening the list is what makes the window read t.ports again; changing t.ports alone does
    // nothing to the combo. The popup is closed at once so that the next showPopup() is a fresh
    // opening.
    ports->showPopup();
    ports->hidePopup();
    QCOMPARE(items(ports), (QStringList{"COM1", "COM4", "COM7"}));
    QCOMPARE(ports->currentText(), QStringLiteral("COM4"));

    // The chosen one unplugged: the first listed is chosen.
    t.ports = "COM1,COM7";
    ports->showPopup();
    ports->hidePopup();
    QCOMPARE(items(ports), (QStringList{"COM1", "COM7"}));
    QCOMPARE(ports->currentText(), QStringLiteral("COM1"));

    // With no ports left there is nothing to fall back on, so both the entries and the selection
    // must go.
    t.ports = "";
    ports->showPopup();
    ports->hidePopup();
    QCOMPARE(ports->count(), 0);
    QCOMPARE(ports->currentIndex(), -1);
}

void TestMainWindow::menus()
{
    WindowUnderTest t;
    auto *bar = t.find<QMenuBar>("menuPrincipal");
    QVERIFY(bar);
    // The bar found by name must be the one the window itself uses, not a second bar lying among
    // its children.
    QCOMPARE(t.window().menuBar(), bar);
    const auto top = bar->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QStringLiteral("&Arquivo"));
    // "Sobre" is an item placed directly on the bar, so its action is triggered itself further
    // down, whereas the other two entries open menus.
    QCOMPARE(top.last()->text(), QStringLiteral("&Sobre"));
    QCOMPARE(top.last()->objectName(), QStringLiteral("menuSobre"));
    // The board's menu: the comparison and its option.
    QCOMPARE(top[1]->text(), QStringLiteral("&Placa"));
    QMenu *board = top[1]->menu();
    QVERIFY(board);
    QCOMPARE(board->actions().size(), 2);
    QCOMPARE(board->actions()[0]->objectName(), QStringLiteral("menuCompararPlaca"));
    QCOMPARE(board->actions()[1]->objectName(), QStringLiteral("menuMostrarDiferencas"));
    QMenu *file = top[0]->menu();
    QVERIFY(file);
    const auto fileItems = file->actions();
    // Each pair is an item's text and its object name, in menu order. The loop compares by
    // position, so a new item has to be inserted here at its own place and not just appended.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("&Carregar de Arquivo"), QStringLiteral("menuCarregarArquivo")},
        {QStringLiteral("&Salvar em Arquivo"), QStringLiteral("menuSalvarArquivo")},
        {QStringLiteral("Exportar &Folha..."), QStringLiteral("menuExportarFolha")},
        {QStringLiteral("Abrir Cópia de Segurança..."), QStringLiteral("menuAbrirCopia")},
        {QStringLiteral("Histórico..."), QStringLiteral("menuHistorico")},
        {QStringLiteral("Repetidoras..."), QStringLiteral("menuRepetidoras")},
        {QStringLiteral("Porta Remota..."), QStringLiteral("menuPortaRemota")},
    };
    // Has to come before the loop, which indexes both lists with the same number and would run
    // past the end of a shorter menu.
    QCOMPARE(fileItems.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(fileItems[i]->text(), expected[i].first);
        QCOMPARE(fileItems[i]->objectName(), expected[i].second);
    }

    // This menu is not on the bar; it is the one popupMenuOnRightClick() opens from the title and
    // the two board buttons.
    QMenu *popup = t.window().debugMenu();
    QCOMPARE(popup->objectName(), QStringLiteral("debugMenu"));
    QCOMPARE(popup->actions().size(), 1);
    QCOMPARE(popup->actions()[0]->text(), QStringLiteral("Debug Serial"));
    QCOMPARE(popup->actions()[0]->objectName(), QStringLiteral("menuDebugSerial"));

    // Each menu item does its handler's work.
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    // Stands for the user's click on "Debug Serial". The console was hidden until now, so its
    // showing proves that the item is connected.
    popup->actions()[0]->trigger();
    QVERIFY(!t.find<QWidget>("console")->isHidden());
    // The dialog is recorded and control comes back here, so the test needs nobody to close the
    // About window.
    top.last()->trigger();
    QCOMPARE(t.dialogs.modals.size(), 1);
    // Items 0 and 1 are load and save, as checked against the list above. Each makes one recorded
    // request, whose text begins with the kind of dialog and a bar.
    fileItems[0]->trigger();
    fileItems[1]->trigger();
    QCOMPARE(t.dialogs.fileDialogCalls.size(), 2);
    QVERIFY(t.dialogs.fileDialogCalls[0].startsWith("open|"));
    QVERIFY(t.dialogs.fileDialogCalls[1].startsWith("save|"));
}

void TestMainWindow::popupMenuOnRightClick_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("title") << "lblTitulo";
    QTest::newRow("Ler Placa") << "btLerPlaca";
    QTest::newRow("Gravar Placa") << "btGravarPlaca";
}

void TestMainWindow::popupMenuOnRightClick()
{
    QFETCH(QString, control);
    WindowUnderTest t;
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    auto *widget = t.find<QWidget>(control.toLatin1());
    // Under this policy Qt turns a right click into the signal customContextMenuRequested, so the
    // test can emit the signal itself. Under another policy the emit below would still open the
    // menu while a real right click would not, hence the check.
    QCOMPARE(widget->contextMenuPolicy(), Qt::CustomContextMenu);
    emit widget->customContextMenuRequested(QPoint(5, 5));
    // Waits for the menu, as it need not be visible as soon as the signal returns.
    QTRY_VERIFY(t.window().debugMenu()->isVisible());
    // Closed before the click that follows, so that an open menu plays no part in it.
    t.window().debugMenu()->hide();
    // A click on the title itself does nothing.
    QTest::mouseClick(t.find<QWidget>("lblTitulo"), Qt::LeftButton);
    QVERIFY(t.find<QWidget>("console")->isHidden());
}

void TestMainWindow::pictures()
{
    WindowUnderTest t;
    // Counts the pixels for which the predicate is true. The predicate's type is left open so that
    // each picture can bring its own lambda.
    auto count = [](const QImage &image, auto predicate) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += predicate(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Flat buttons showing the pictures.
    auto *openButton = t.find<QToolButton>("btAbrirConfigSalva");
    auto *saveButton = t.find<QToolButton>("btSalvarConfigArquivo");
    QVERIFY(openButton && saveButton);
    QVERIFY(openButton->autoRaise() && saveButton->autoRaise());
    QCOMPARE(openButton->iconSize(), QSize(32, 32));
    // The ratio 1.0 asks for exactly 32 by 32 pixels, 1024 in all, even on a scaled screen; the
    // counts below depend on that total.
    const QImage folder = openButton->icon().pixmap(QSize(32, 32), 1.0).toImage();
    const QImage floppy = saveButton->icon().pixmap(QSize(32, 32), 1.0).toImage();
    QCOMPARE(folder.size(), QSize(32, 32));
    QCOMPARE(floppy.size(), QSize(32, 32));
    // A pixel of (255, 165, 0) counts, as its green lies between 100 and 210 and its blue is under
    // 90. Yellow with green 230 does not. Nearly transparent pixels are left out whatever their
    // colour.
    const int orange = count(folder, [](QColor c) {
        return c.alpha() > 200 && c.red() > 200 && c.green() > 100 && c.green() < 210 &&
               c.blue() < 90;
    });
    // More than 150 of the 1024 pixels, about 15 per cent, is enough to tell the folder from an
    // empty or wrong picture without fixing its exact drawing.
    QVERIFY2(orange > 150, qPrintable(QString::number(orange)));
    // The alpha check matters most here: a fully transparent pixel is commonly stored as black,
    // and without the check an empty picture would pass.
    const int black = count(floppy, [](QColor c) {
        return c.alpha() > 200 && c.red() < 40 && c.green() < 40 && c.blue() < 40;
    });
    QVERIFY2(black > 250, qPrintable(QString::number(black)));

    // Clicking the pictures loads and saves.
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    QTest::mouseClick(t.find<QWidget>("btAbrirConfigSalva"), Qt::LeftButton);
    QTest::mouseClick(t.find<QWidget>("btSalvarConfigArquivo"), Qt::LeftButton);
    // Each record holds the kind of dialog, its title and its file filter, parted by bars; the
    // save one ends with the suffix "bk" as well. The order of the list is the order of the
    // clicks.
    QCOMPARE(t.dialogs.fileDialogCalls,
             (QStringList{"open|Selecione um arquivo de configuração existente|Arquivos de "
                          "Configs (*.bk)",
                          "save|Salvar arquivo de configuração|Arquivo de Config (*.bk)|bk"}));
}

void TestMainWindow::linkLabel()
{
    WindowUnderTest t;
    auto *link = t.find<QLabel>("lblSite");
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    QTest::mouseClick(link, Qt::LeftButton);
    // One click opens two addresses, the developer's before the maker's. The list comparison fixes
    // both the order and the number, so a click that opened only one, or the same one twice, would
    // fail.
    QCOMPARE(t.dialogs.urls,
             (QList<QUrl>{QUrl(QString::fromUtf8(colvetra::buildsettings::kDeveloperUrl)),
                          QUrl(QString::fromUtf8(colvetra::buildsettings::kMakerUrl))}));
}

void TestMainWindow::aboutWindow()
{
    // Start-up makes the About window once, hidden, before anyone asks for it.
    WindowUnderTest t;
    // Searched for before the main window is shown and before "Sobre" is chosen, which proves that
    // the window is made during construction.
    const QList<TfrmSobre *> made = t.window().findChildren<TfrmSobre *>();
    QCOMPARE(made.size(), 1);
    TfrmSobre *about = made.first();
    t.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window()));
    QCOMPARE(about->objectName(), QStringLiteral("frmSobre"));
    QVERIFY(about->isHidden());
    QCOMPARE(t.window().aboutWindow(), about);
    QCOMPARE(about->windowTitle(), QStringLiteral("Sobre"));
    // The mask keeps the window type and drops the hints for title and buttons. A plain "&" with
    // Qt::Tool would not do, as that type shares bits with Qt::Dialog.
    QCOMPARE(about->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(about->minimumSize(), about->maximumSize());

    auto *title = about->findChild<QLabel *>("lblTitulo");
    QCOMPARE(title->text(), QStringLiteral("Sobre"));
    QCOMPARE(title->font().family(), QStringLiteral("Arial"));
    QCOMPARE(title->font().pixelSize(), 29);
    QVERIFY(title->font().bold());
    QCOMPARE(title->geometry(), QRect(0, 0, 320, 34));
    auto *credits = about->findChild<QLabel *>("lblCreditos");
    // Starts 6 pixels below the title, which ends at 34, and runs down to 238 across the same
    // width of 320.
    QCOMPARE(credits->geometry(), QRect(0, 40, 320, 198));
    QVERIFY(credits->alignment() & Qt::AlignHCenter);
    const QStringList lines = credits->text().split('\n');
    // Two fixed lines, eight from the build settings, one empty line and the closing line make
    // twelve. Checked first, so that the indexes below are within the list.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], QStringLiteral("Placa Controladora COLVETRA 1"));
    QCOMPARE(lines[1], QStringLiteral("modelo para 3 rádios (RX TX Link)"));
    // kCreditLines keeps its lines in one text parted by "|". They fill indexes 2 to 9, so the
    // setting must hold exactly eight of them.
    QCOMPARE(lines.mid(2, 8), QString::fromUtf8(colvetra::buildsettings::kCreditLines).split('|'));
    QCOMPARE(lines[10], QString());
    QCOMPARE(lines[11], QStringLiteral("DEUS SEJA LOUVADO!"));

    // "Sobre" twice shows the same window each time.
    t.window().menuSobreClick();
    t.window().menuSobreClick();
    // The same pointer twice shows that the window made at the start is used again. The flags
    // below show that it was visible both times, so the first use does not leave it unable to open
    // again.
    QCOMPARE(t.dialogs.modals, (QList<QDialog *>{about, about}));
    QCOMPARE(t.dialogs.modalWasVisible, (QList<bool>{true, true}));
    QCOMPARE(t.window().findChildren<TfrmSobre *>().size(), 1);
}

void TestMainWindow::timersAndPorts()
{
    WindowUnderTest t;
    // The timers are reached through the link's read and write cycles and then looked up by name
    // from the window, which works only while they are its descendants and have names of their
    // own.
    QTimer *connect = t.window().link()->readCycle()->connectClock();
    QCOMPARE(connect->objectName(), QStringLiteral("connect"));
    // The window holds every timer: each is found by its name.
    for (QTimer *timer : {connect, t.window().link()->writeCycle()->gravarConfClock(),
                          t.window().link()->writeCycle()->disconnectClock()})
        QCOMPARE(t.window().findChild<QTimer *>(timer->objectName()), timer);
    // Intervals are in milliseconds: one second here and two for each of the other timers. None
    // may be running yet, since nobody has asked for a read or a write.
    QCOMPARE(connect->interval(), 1000);
    QVERIFY(!connect->isActive());
    QTimer *write = t.window().link()->writeCycle()->gravarConfClock();
    QCOMPARE(write->objectName(), QStringLiteral("gravarConf"));
    QCOMPARE(write->interval(), 2000);
    QVERIFY(!write->isActive());
    QTimer *end = t.window().link()->writeCycle()->disconnectClock();
    QCOMPARE(end->objectName(), QStringLiteral("disconnect"));
    QCOMPARE(end->interval(), 2000);
    QVERIFY(!end->isActive());

    // The rates are compared in the order they were recorded, and there must be just these two.
    // Both ports exist from the start, but starting the window opens neither of them.
    QCOMPARE(t.baudRates, (QList<qint32>{9600, 115200}));
    QCOMPARE(t.port1->objectName(), QStringLiteral("boardPort"));
    QCOMPARE(t.port2->objectName(), QStringLiteral("debugPort"));
    QVERIFY(!t.port1->isOpen());
    QVERIFY(!t.port2->isOpen());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
