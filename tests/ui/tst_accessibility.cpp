// The window as a screen reader and a keyboard user meet it: the accessibility tree is walked
// in process from the window's own interface, and every control must be reached with Tab and
// used from the keyboard alone.

#include "boardlink.h"
#include "buildsettings.h"
#include "clickablelabel.h"
#include "console.h"
#include "consolebuffer.h"
#include "findbar.h"
#include "updown.h"
#include "windowundertest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

// Qt Test runs a slot once for each row of the table its _data partner fills. Each test builds a
// window of its own, so nothing set in one row is left for the next. Most look up interfaces by
// object name in the map from walk(); the interfaces belong to Qt and are not deleted here.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void everyEditHasANameOfItsOwn();
    void upDowns_data();
    void upDowns();
    void comboLabels_data();
    void comboLabels();
    void tabReachesEveryControl_data();
    void tabReachesEveryControl();
    void popupMenuFromKeyboard_data();
    void popupMenuFromKeyboard();
    void popupMenuInTheTree();
    void shortcuts_data();
    void shortcuts();
    void buttonsFromKeyboard_data();
    void buttonsFromKeyboard();
    void consoleTextForScreenReaders();
    void findBarFieldsNamed_data();
    void findBarFieldsNamed();
    void findCountHeard();
};

namespace {

// Every interface below the window's, by the object name of what it stands for.
QHash<QString, QAccessibleInterface *> walk(QWidget *window)
{
    QHash<QString, QAccessibleInterface *> found;
    // Breadth first: interfaces are taken from the front and their children added at the back. The
    // tree is read as it stands at the call, so a test walks again after something opens or
    // closes.
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
    QSet<QAccessibleInterface *> seen;
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeFirst();
        // A child may have no interface, and one met twice must not be walked again, or a loop in
        // the tree would keep this going forever.
        if (!iface || seen.contains(iface))
            continue;
        seen.insert(iface);
        // Interfaces without an object or an object name are left out of the map, but their
        // children are still walked. If two objects share a name, the one met last stays.
        if (iface->object() && !iface->object()->objectName().isEmpty())
            found.insert(iface->object()->objectName(), iface);
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
    }
    return found;
}

QStringList labelCaptions(QAccessibleInterface *iface)
{
    QStringList captions;
    // Asks for the interfaces that label this one. Only real QLabel widgets are kept, so a label
    // relation to something else, such as a group box, does not count as a caption.
    const auto relations = iface->relations(QAccessible::Label);
    for (const auto &relation : relations) {
        if (qobject_cast<QLabel *>(relation.first->object()))
            captions << relation.first->text(QAccessible::Name);
    }
    return captions;
}

// A shown, active window, as a user has it.
void showActive(WindowUnderTest &t)
{
    t.window().show();
    // Shortcuts and keyboard focus work only in an active window, so the tests that send keys
    // begin here.
    QApplication::setActiveWindow(&t.window());
    QVERIFY(QTest::qWaitForWindowActive(&t.window()));
}

// What a keyboard user must be able to reach: every shown, enabled input control. The
// up-downs are worked from their edits.
bool isControl(QWidget *widget)
{
    // Leaves out buttons that sit directly in an up-down; the QAbstractButton cast below would
    // otherwise demand that Tab reach them.
    if (qobject_cast<colvetra::UpDown *>(widget->parentWidget()))
        return false;
    // Check boxes, radio buttons and tool buttons all pass as QAbstractButton. A label is not a
    // button, so the clickable one needs a cast of its own.
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget) ||
           qobject_cast<QAbstractButton *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
           qobject_cast<colvetra::ClickableLabel *>(widget);
}

} // namespace

void TestAccessibility::names_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");

    const int edit = QAccessible::EditableText;
    const int spin = QAccessible::SpinBox;
    const struct {
        const char *edit;
        const char *upDown;
        const char *name;
    } rows[] = {
        {"edtIndicativo", nullptr, "Indicativo"},
        {"edtIntervaloBeacon", "intervaloBeacon", "Intervalo"},
        {"edtDuracaoVoiceID", "duracaoVoiceID", "Duração (segundos)"},
        {"edtIntervaloBeepRotativoNoRX", "intervaloTrocaBeepRX", "Intervalo (horas)"},
        {"edtIntervaloBeepRotativoLink", "intervaloTrocaBeepLink", "Intervalo (horas)"},
        {"edtTempoMaxTX", "duracaoTOT", "TOT"},
        {"edtTolerancia", nullptr, "Rab"},
        {"edtCooler", "duracaoCooler", "Cooler"},
        {"edtSenha", nullptr, "Senha DTMF"},
    };
    // An edit and its up-down must carry the same name but different roles, so one entry gives two
    // rows where there is an up-down. The nine entries, six of them with one, make 15 rows; the
    // picture buttons and the link bring the table to 18.
    for (const auto &row : rows) {
        QTest::newRow(row.edit) << row.edit << row.name << edit;
        if (row.upDown)
            QTest::newRow(row.upDown) << row.upDown << row.name << spin;
    }
    const int button = QAccessible::Button;
    QTest::newRow("open picture") << "btAbrirConfigSalva"
                                  << "Carregar de Arquivo" << button;
    QTest::newRow("save picture") << "btSalvarConfigArquivo"
                                  << "Salvar em Arquivo" << button;
    QTest::newRow("link") << "lblSite" << colvetra::buildsettings::kLinkCaption
                          << int(QAccessible::Link);
}

void TestAccessibility::names()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(int, role);

    WindowUnderTest t;
    // Shown first, because an interface of a hidden window reports itself invisible and the last
    // check would fail.
    t.window().show();
    const auto tree = walk(&t.window());
    QAccessibleInterface *iface = tree.value(object);
    // value() gives null for a name the walk did not find, so this has to come before the
    // interface is used.
    QVERIFY2(iface, "not in the accessibility tree");
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);
    QVERIFY(!iface->state().invisible);
}

void TestAccessibility::everyEditHasANameOfItsOwn()
{
    // A name borrowed from the group box's title is what a screen reader said before.
    WindowUnderTest t;
    t.window().show();
    QStringList titles;
    for (QGroupBox *box : t.window().findChildren<QGroupBox *>())
        titles << box->title();
    const auto tree = walk(&t.window());
    QStringList unnamed;
    for (QWidget *widget : t.window().findChildren<QWidget *>()) {
        if (!qobject_cast<QLineEdit *>(widget) && !qobject_cast<colvetra::UpDown *>(widget))
            continue;
        QAccessibleInterface *iface = tree.value(widget->objectName());
        const QString name = iface ? iface->text(QAccessible::Name) : QString();
        // Three cases end up here: no interface, a blank name, and a name equal to a group box's
        // title. A widget without an object name is caught as well, since walk() leaves those out
        // of its map. Offenders are collected so that one failure lists them together.
        if (name.trimmed().isEmpty() || titles.contains(name))
            unnamed << widget->objectName() + ": \"" + name + '"';
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void TestAccessibility::upDowns_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    // A unit only where the window shows one beside the edit.
    QTest::newRow("intervaloBeacon") << "intervaloBeacon"
                                     << "1 a 99" << 1 << 99;
    QTest::newRow("duracaoVoiceID") << "duracaoVoiceID"
                                    << "5 a 59 segundos" << 5 << 59;
    QTest::newRow("intervaloTrocaBeepRX") << "intervaloTrocaBeepRX"
                                          << "1 a 99 horas" << 1 << 99;
    QTest::newRow("intervaloTrocaBeepLink") << "intervaloTrocaBeepLink"
                                            << "1 a 99 horas" << 1 << 99;
    QTest::newRow("duracaoTOT") << "duracaoTOT"
                                << "0 a 253" << 0 << 253;
    QTest::newRow("duracaoCooler") << "duracaoCooler"
                                   << "0 a 253" << 0 << 253;
}

void TestAccessibility::upDowns()
{
    QFETCH(QString, object);
    QFETCH(QString, toolTip);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    WindowUnderTest t;
    t.window().show();
    auto *upDown = t.window().findChild<colvetra::UpDown *>(object);
    QVERIFY(upDown);
    // The tool tip states the same limits as the value interface does below; they are separate
    // texts in the table, so a change of range has to reach both.
    QCOMPARE(upDown->toolTip(), toolTip);
    // Every control is on, so the arrows work.
    for (const char *box : {"chkBeacon", "chkBeepRotativoNoRX", "chkBeepRotativoLink"})
        t.find<QAbstractButton>(box)->setChecked(true);

    QAccessibleInterface *iface = walk(&t.window()).value(object);
    QVERIFY(iface);
    // The arrows are named.
    QStringList arrows;
    for (int i = 0; i < iface->childCount(); ++i)
        arrows << iface->child(i)->text(QAccessible::Name);
    QCOMPARE(arrows, (QStringList{"Aumentar", "Diminuir"}));

    // The value is the edit's, with the limits; a tool may set it and step it.
    QAccessibleValueInterface *value = iface->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->minimumValue().toInt(), minimum);
    QCOMPARE(value->maximumValue().toInt(), maximum);
    QCOMPARE(value->currentValue().toInt(), upDown->buddy()->text().toInt());
    // Starts one above the minimum, so the steps below can reach the limit and run into it. For
    // duracaoVoiceID, with 5 to 59, the edit now reads 6.
    value->setCurrentValue(minimum + 1);
    QCOMPARE(upDown->buddy()->text(), QString::number(minimum + 1));
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    // The first step goes from 6 to 5 and the second must stay at 5; a single step would not show
    // that the minimum holds. The increase afterwards leads back to 6.
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(upDown->buddy()->text(), QString::number(minimum));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(value->currentValue().toInt(), minimum + 1);
}

void TestAccessibility::comboLabels_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("twoWayLink");
    QTest::addColumn<QString>("caption");

    QTest::newRow("cmbSerial") << "cmbSerial" << false << "Porta:";
    QTest::newRow("cmbTomCW") << "cmbTomCW" << false << "Tom e Velocidade CW:";
    QTest::newRow("cmbVelocidadeCW") << "cmbVelocidadeCW" << false << "Velocidade CW";
    QTest::newRow("cmbSeqVoiceID") << "cmbSeqVoiceID" << false << "Ordem do Voice-ID";
    QTest::newRow("cmbBeepRX") << "cmbBeepRX" << false << "Recepção pelo RX";
    QTest::newRow("cmbBeepLink") << "cmbBeepLink" << false << "Recepção pelo Link";
    QTest::newRow("cmbCOSRX") << "cmbCOSRX" << false << "Rádio RX:";
    QTest::newRow("cmbCOSLINK") << "cmbCOSLINK" << false << "Rádio Link:";
    // The labels follow the operating mode, and the relation with them.
    QTest::newRow("cmbCOSRX, two-way link") << "cmbCOSRX" << true << "Rádio A:";
    QTest::newRow("cmbCOSLINK, two-way link") << "cmbCOSLINK" << true << "Rádio B:";
    QTest::newRow("cmbBeepRX, two-way link") << "cmbBeepRX" << true << "Recepção pelo Rádio A";
}

void TestAccessibility::comboLabels()
{
    QFETCH(QString, combo);
    QFETCH(bool, twoWayLink);
    QFETCH(QString, caption);

    WindowUnderTest t;
    // Switched before the window is shown and the tree is walked, so the relation is read with the
    // labels already renamed.
    if (twoWayLink)
        t.find<QAbstractButton>("RadOpLinkDuplex")->setChecked(true);
    t.window().show();
    QAccessibleInterface *iface = walk(&t.window()).value(combo);
    QVERIFY2(iface, "not in the accessibility tree");
    QCOMPARE(int(iface->role()), int(QAccessible::ComboBox));
    // Compared as a whole list: a missing label fails, and so does a second label pointing at the
    // same box.
    QCOMPARE(labelCaptions(iface), QStringList{caption});
    // And no other combo box claims that label.
    for (QComboBox *other : t.window().findChildren<QComboBox *>()) {
        if (other->objectName() != combo) {
            QAccessibleInterface *otherIface = QAccessible::queryAccessibleInterface(other);
            QVERIFY(!labelCaptions(otherIface).contains(caption));
        }
    }
}

void TestAccessibility::tabReachesEveryControl_data()
{
    QTest::addColumn<bool>("everythingOn");
    QTest::addColumn<int>("atLeast"); // controls to reach, against a table that comes out empty
    QTest::newRow("as the window starts") << false << 25;
    QTest::newRow("every setting on, console shown") << true << 35;
}

void TestAccessibility::tabReachesEveryControl()
{
    QFETCH(bool, everythingOn);
    QFETCH(int, atLeast);

    WindowUnderTest t;
    // Disabled controls are not expected to be reached, so these settings go on to bring the
    // controls that depend on them into the check.
    if (everythingOn) {
        for (const char *box : {"chkBeacon", "chkBeepRotativoNoRX", "chkBeepRotativoLink"})
            t.find<QAbstractButton>(box)->setChecked(true);
    }
    showActive(t);
    if (everythingOn) {
        // Opened before the expected controls are gathered, so that the visible console and its
        // controls are among them.
        t.window().menuDebugSerialClick();
        QVERIFY(t.find<QWidget>("console")->isVisible());
    }

    QSet<QWidget *> expected;
    for (QWidget *widget : t.window().centralWidget()->findChildren<QWidget *>()) {
        // Taken from the widgets themselves and not from a list of names, so a control added to
        // the window later is checked without a change here.
        if (isControl(widget) && widget->isVisible() && widget->isEnabled())
            expected.insert(widget);
    }
    QVERIFY2(expected.size() >= atLeast, qPrintable(QString::number(expected.size())));

    // Tab from the first control round the whole window, as a user would.
    t.find<QWidget>("cmbSerial")->setFocus(Qt::TabFocusReason);
    QSet<QWidget *> reached;
    QStringList order;
    // The limit is only a stop for a Tab order that never comes round; normally the loop ends at
    // the first control met a second time.
    for (int i = 0; i < 200; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // A control that keeps Tab for itself ends the walk here too: focus has not moved, so it
        // is met again at once, and the controls after it come out as missed.
        if (reached.contains(focus))
            break;
        reached.insert(focus);
        order << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList missed;
    for (QWidget *widget : std::as_const(expected)) {
        if (reached.contains(widget))
            continue;
        // Of radio buttons that exclude each other, Tab reaches the checked one; the arrows
        // move between them.
        auto *radio = qobject_cast<QRadioButton *>(widget);
        if (radio && !radio->isChecked()) {
            const auto siblings = radio->parentWidget()->findChildren<QRadioButton *>(
                QString(), Qt::FindDirectChildrenOnly);
            // An unchecked button is excused only if a radio button with the same parent was
            // reached. A group that Tab passes by altogether is still reported, and buttons in
            // nested boxes do not vouch for it.
            if (std::any_of(siblings.begin(), siblings.end(),
                            [&](QRadioButton *other) { return reached.contains(other); }))
                continue;
        }
        missed << widget->objectName();
    }
    QVERIFY2(missed.isEmpty(),
             qPrintable("missed: " + missed.join(", ") + "\norder: " + order.join(", ")));
    // The link comes right after the left column's last control.
    QVERIFY(order.indexOf("lblSite") == order.indexOf("chkRadioLinkDesabilitado") + 1);
}

void TestAccessibility::popupMenuFromKeyboard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Menu key on Ler Placa") << "btLerPlaca" << int(Qt::Key_Menu) << 0;
    QTest::newRow("Shift+F10 on Gravar Placa")
        << "btGravarPlaca" << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key on Gravar Placa") << "btGravarPlaca" << int(Qt::Key_Menu) << 0;
}

void TestAccessibility::popupMenuFromKeyboard()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    WindowUnderTest t;
    showActive(t);
    QWidget *widget = t.window().findChild<QWidget *>(button);
    // The key goes to the focused button, and the position checked below is that button's lower
    // left corner, so the menu must open by the button and not at the mouse pointer.
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu *menu = t.window().debugMenu();
    // Polled, because the menu may open only after further events are handled.
    QTRY_VERIFY(menu->isVisible());
    // Opened below the button, its item chosen, so Enter takes it.
    QCOMPARE(menu->pos(), widget->mapToGlobal(QPoint(0, widget->height())));
    // With no item active, Enter would choose nothing and the user would need an arrow key first.
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Debug Serial"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    // The menu closing is not enough, as Escape would do that too; the visible console shows that
    // the item was triggered.
    QVERIFY(t.find<QWidget>("console")->isVisible());
    QVERIFY(t.dialogs.errors.isEmpty());
}

void TestAccessibility::popupMenuInTheTree()
{
    WindowUnderTest t;
    showActive(t);
    QMenu *menu = t.window().debugMenu();
    // Closed, it is nowhere in the tree.
    QVERIFY(!walk(&t.window()).contains(menu->objectName()));
    // Stands for a right click at that point in the button: the signal is raised directly, so this
    // test does not depend on the key handling.
    emit t.find<QWidget>("btLerPlaca")->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(menu->isVisible());
    // Walked again, since the earlier map was made while the menu was closed.
    QAccessibleInterface *iface = walk(&t.window()).value(menu->objectName());
    QVERIFY2(iface, "the open pop-up menu is not in the window's tree");
    QCOMPARE(int(iface->role()), int(QAccessible::PopupMenu));
    // The window's last child. (The menu itself names the application as its parent, as Qt
    // does for every pop-up.)
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&t.window());
    // Checked in both directions, index from child and child from index, because assistive tools
    // walk the tree both ways and the two answers have to agree.
    QCOMPARE(window->indexOfChild(iface), window->childCount() - 1);
    QCOMPARE(window->child(window->childCount() - 1), iface);
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(0)->text(QAccessible::Name), QStringLiteral("Debug Serial"));
    menu->hide();
    QVERIFY(!walk(&t.window()).contains(menu->objectName()));
}

void TestAccessibility::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("fileDialog");
    QTest::addColumn<bool>("consoleShown");

    // Key and modifiers travel as one int: Ctrl, 0x04000000, and O, 0x4f, make 0x0400004f, which
    // the test splits again with fromCombined().
    QTest::newRow("Ctrl+O loads") << QKeyCombination(Qt::CTRL, Qt::Key_O).toCombined() << "open"
                                  << false;
    QTest::newRow("Ctrl+S saves") << QKeyCombination(Qt::CTRL, Qt::Key_S).toCombined() << "save"
                                  << false;
    QTest::newRow("F12 shows the console")
        << QKeyCombination(Qt::Key_F12).toCombined() << "" << true;
}

void TestAccessibility::shortcuts()
{
    QFETCH(int, key);
    QFETCH(QString, fileDialog);
    QFETCH(bool, consoleShown);

    WindowUnderTest t;
    showActive(t);
    // From wherever the focus is: here an edit.
    QWidget *edit = t.find<QWidget>("edtSenha");
    // An edit handles many keys itself, so this also shows that it does not swallow the window's
    // shortcuts.
    edit->setFocus();
    const auto combination = QKeyCombination::fromCombined(key);
    QTest::keyClick(edit, combination.key(), combination.keyboardModifiers());
    // The F12 row has an empty kind and must open no file dialog; the other rows must open exactly
    // one, so a shortcut that fires twice fails.
    QCOMPARE(t.dialogs.fileDialogCalls.size(), fileDialog.isEmpty() ? 0 : 1);
    if (!fileDialog.isEmpty())
        QVERIFY(t.dialogs.fileDialogCalls.first().startsWith(fileDialog + '|'));
    // Checked in every row: Ctrl+O and Ctrl+S must leave the console hidden.
    QCOMPARE(t.find<QWidget>("console")->isVisible(), consoleShown);
    if (consoleShown) {
        // And hides it again.
        QTest::keyClick(edit, combination.key(), combination.keyboardModifiers());
        QVERIFY(t.find<QWidget>("console")->isHidden());
    }
}

void TestAccessibility::buttonsFromKeyboard_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected"); // a file dialog's kind, or "link"

    QTest::newRow("open picture, Space") << "btAbrirConfigSalva" << int(Qt::Key_Space) << "open";
    QTest::newRow("save picture, Space") << "btSalvarConfigArquivo" << int(Qt::Key_Space) << "save";
    QTest::newRow("link, Enter") << "lblSite" << int(Qt::Key_Return) << "link";
    QTest::newRow("link, keypad Enter") << "lblSite" << int(Qt::Key_Enter) << "link";
    QTest::newRow("link, Space") << "lblSite" << int(Qt::Key_Space) << "link";
}

void TestAccessibility::buttonsFromKeyboard()
{
    QFETCH(QString, object);
    QFETCH(int, key);
    QFETCH(QString, expected);

    WindowUnderTest t;
    showActive(t);
    QWidget *widget = t.window().findChild<QWidget *>(object);
    // A mask and not a comparison, because StrongFocus and WheelFocus contain the TabFocus bit
    // too.
    QVERIFY(widget->focusPolicy() & Qt::TabFocus);
    widget->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), widget);
    // Sends press and release; a Qt button clicks on the release of Space, so a press alone would
    // not do.
    QTest::keyClick(widget, Qt::Key(key));
    if (expected == "link") {
        // One activation of the link opens two addresses. The exact count also catches a key that
        // is handled twice, which would give four.
        QCOMPARE(t.dialogs.urls.size(), 2);
        QVERIFY(t.dialogs.fileDialogCalls.isEmpty());
    } else {
        QCOMPARE(t.dialogs.fileDialogCalls.size(), 1);
        QVERIFY(t.dialogs.fileDialogCalls.first().startsWith(expected + '|'));
        QVERIFY(t.dialogs.urls.isEmpty());
    }
}

// A screen reader reads the console as read-only text: its lines, the caret at the end where
// output comes, and the selection.
void TestAccessibility::consoleTextForScreenReaders()
{
    WindowUnderTest t;
    showActive(t);
    QTest::keyClick(&t.window(), Qt::Key_F12);
    auto *console = t.find<colvetra::Console>("console");
    QVERIFY(console && console->isVisible());
    // Put straight into the link's buffer, so no port has to be open. The line ends are CR LF
    // here, while the accessible text has a single newline for each.
    t.window().link()->console()->append("boot\r\n" + QByteArray(80, 'x') + "\r\nPronta.");
    QAccessibleInterface *iface = walk(&t.window()).value(QStringLiteral("console"));
    QVERIFY(iface);
    QVERIFY(iface->state().readOnly);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY2(text, "the console has no text interface");
    const QString all = "boot\n" + QString(80, 'x') + "\nPronta.";
    // 4 + 1 + 80 + 1 + 7 = 93 characters: three lines and the two newlines between them.
    QCOMPARE(text->characterCount(), all.size());
    QCOMPARE(text->text(0, text->characterCount()), all);
    // The end offset is exclusive: 3 to 7 gives four characters, the "t" of "boot", the newline
    // and two of the x's.
    QCOMPARE(text->text(3, 7), all.mid(3, 4));
    QCOMPARE(text->cursorPosition(), all.size());
    int start = -1, end = -1;
    // Offset 91 lies in the last line, which starts at 86; the whole line must come back, not the
    // rest of it from the offset.
    QCOMPARE(text->textAtOffset(all.size() - 2, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Pronta."));
    QCOMPARE(text->selectionCount(), 0);
    // Positions are line and column, counted from 0, with the end exclusive. From column 78 of the
    // 80 x's to column 3 of the last line is offset 83 to 89, the six characters compared below.
    console->select({1, 78}, {2, 3});
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("xx\nPro"));
}

void TestAccessibility::findBarFieldsNamed_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");

    QTest::newRow("term") << "findTerm"
                          << "Localizar";
    QTest::newRow("case") << "findCase"
                          << "Diferenciar maiúsculas";
    QTest::newRow("previous") << "findPrevious"
                              << "Anterior";
    QTest::newRow("next") << "findNext"
                          << "Próximo";
    QTest::newRow("close") << "findClose"
                           << "Fechar";
    QTest::newRow("count") << "findStatus"
                           << "Resultados";
}

void TestAccessibility::findBarFieldsNamed()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    WindowUnderTest t;
    showActive(t);
    QTest::keyClick(&t.window(), Qt::Key_F12);
    auto *console = t.find<colvetra::Console>("console");
    console->setFocus();
    // Ctrl+F goes to the focused console and opens the find bar, so the tree is walked only after
    // it.
    QTest::keyClick(console, Qt::Key_F, Qt::ControlModifier);
    QAccessibleInterface *iface = walk(&t.window()).value(object);
    QVERIFY2(iface, qPrintable(object));
    QCOMPARE(iface->text(QAccessible::Name), name);
}

// The count of matches is read with the label's name ("Resultados: 1 de 2"), whatever it is.
void TestAccessibility::findCountHeard()
{
    WindowUnderTest t;
    showActive(t);
    QTest::keyClick(&t.window(), Qt::Key_F12);
    auto *console = t.find<colvetra::Console>("console");
    console->setFocus();
    // Two lines with the term once in each, so there are two matches to count and to step between.
    t.window().link()->console()->append("Radios: RX\r\nRadios: TX\r\n");
    QTest::keyClick(console, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(console->findBar()->isVisible());
    auto *status = t.find<QLabel>("findStatus");
    // Fetched once and asked again after each change, so the name has to be worked out at the time
    // of asking, not fixed when the interface was made.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(status);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resultados"));

    QTest::keyClicks(t.find<QLineEdit>("findTerm"), QStringLiteral("Radios"));
    QCOMPARE(console->findBar()->status(), QStringLiteral("1 de 2"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resultados: 1 de 2"));
    // Sent to the console, not to the term's edit: F3 moves to the next match from there as well,
    // and the total stays 2.
    QTest::keyClick(console, Qt::Key_F3);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resultados: 2 de 2"));
    // Typed after the existing term, which becomes "Radios!" and matches nothing; the count is
    // then still read out, as zero.
    QTest::keyClicks(t.find<QLineEdit>("findTerm"), QStringLiteral("!"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resultados: 0 de 0"));

    // No term, no count: the name alone again.
    t.find<QLineEdit>("findTerm")->clear();
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resultados"));
}

// Makes the application object and runs the slots. The class has Q_OBJECT in a .cpp, so moc's
// output is included after it; without that its meta-object would be undefined at link time.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
