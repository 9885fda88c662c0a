// The up-down: the number lives in the edit at its left, is read back from it on every use
// and may be set outside the limits by a record.

#include "updown.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using colvetra::UpDown;

// Exercises an UpDown paired with a QLineEdit, where the edit's text is the current number and the
// up-down interprets it when it is read or stepped. The tests put text straight into the edit,
// then call position() or send clicks, keys and wheel turns, and compare the text that results.
// Reading has a side effect they rely on: position() trims, parses and limits the text, then
// writes the result back. The remaining tests cover the range tooltip, the arrows' accessible
// names and an edit that is deleted before its up-down.
class TestUpDown : public QObject {
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void localeGroupSeparator();
    void setPositionKeepsValueOutsideLimits();
    void arrows_data();
    void arrows();
    void arrowKeysInEdit();
    void keysAndWheel_data();
    void keysAndWheel();
    void rangeText_data();
    void rangeText();
    void arrowsAreNamed();
    void editDestroyedFirst();
};

namespace {
// Both widgets are children of parent, which deletes them. It is declared first because the
// initialisers of the other two members use its address.
struct Pair {
    QWidget parent;
    QLineEdit *edit = new QLineEdit(&parent);
    UpDown *upDown = new UpDown(&parent);
    Pair(int minimum, int maximum, int start)
    {
        upDown->setRange(minimum, maximum);
        upDown->setPosition(start);
        // Attached last: the number set while there was no edit must then appear in it, which
        // position() checks before typing anything.
        upDown->setBuddy(edit);
    }
};
} // namespace

void TestUpDown::position_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("previous");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");

    QTest::newRow("150 above 99 is capped") << 1 << 99 << 10 << "150" << 99;
    // Text that is not a number gives the last good number, not the minimum or zero. The rows use
    // previous values of 10 and 12 so that this fallback cannot be mistaken for a limit.
    QTest::newRow("empty keeps the previous") << 1 << 99 << 10 << "" << 10;
    QTest::newRow("blanks only keep the previous") << 1 << 99 << 12 << "   " << 12;
    // Dots and commas count as thousands separators, not as decimal signs: "1.000" is 1000, hence
    // 99 under the first limit and 1000 under the wider one.
    QTest::newRow("1.000 capped at 99") << 1 << 99 << 10 << "1.000" << 99;
    QTest::newRow("1.000 within 0..9999") << 0 << 9999 << 10 << "1.000" << 1000;
    QTest::newRow("1,000 within 0..9999") << 0 << 9999 << 10 << "1,000" << 1000;
    QTest::newRow("letters keep the previous") << 1 << 99 << 10 << "abc" << 10;
    QTest::newRow("digits then letters keep the previous") << 1 << 99 << 10 << "7a" << 10;
    QTest::newRow("blanks around are trimmed") << 1 << 99 << 10 << " 7 " << 7;
    QTest::newRow("below the minimum") << 5 << 59 << 10 << "2" << 5;
    QTest::newRow("negative to zero") << 0 << 253 << 30 << "-4" << 0;
    // A number too large for an int is still a number: it goes to the maximum and does not fall
    // back to the previous 10.
    QTest::newRow("too long for an int") << 1 << 99 << 10 << "99999999999" << 99;
    QTest::newRow("leading zeros") << 0 << 253 << 30 << "007" << 7;
    QTest::newRow("the limits themselves") << 0 << 253 << 30 << "253" << 253;
}

void TestUpDown::position()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, previous);
    QFETCH(QString, typed);
    QFETCH(int, expected);

    Pair pair(minimum, maximum, previous);
    QCOMPARE(pair.edit->text(), QString::number(previous));
    pair.edit->setText(typed);
    QCOMPARE(pair.upDown->position(), expected);
    // The result is written back, so the edit shows what goes into a record.
    QCOMPARE(pair.edit->text(), QString::number(expected));
    // Reading again changes nothing.
    QCOMPARE(pair.upDown->position(), expected);
}

void TestUpDown::localeGroupSeparator()
{
    // A locale whose thousands separator is neither "." nor ",".
    const QLocale before;
    // The default locale belongs to the whole process, so the old one is kept in before and put
    // back below.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString group = QLocale().groupSeparator();
    QVERIFY(group != "." && group != ",");
    Pair pair(0, 9999, 1);
    pair.edit->setText("2" + group + "500");
    const int position = pair.upDown->position();
    // Restored ahead of the comparison, because a failing QCOMPARE leaves the function and the
    // tests that follow would then run in French.
    QLocale::setDefault(before);
    QCOMPARE(position, 2500);
}

void TestUpDown::setPositionKeepsValueOutsideLimits()
{
    Pair pair(1, 99, 10);
    // setPosition does not apply the limits, so a record's value can be shown as it is. The next
    // position() call applies them and replaces the shown 150 with 99.
    pair.upDown->setPosition(150);
    QCOMPARE(pair.edit->text(), QStringLiteral("150"));
    QCOMPARE(pair.upDown->position(), 99);
    QCOMPARE(pair.edit->text(), QStringLiteral("99"));

    pair.upDown->setPosition(-3);
    QCOMPARE(pair.edit->text(), QStringLiteral("-3"));
    QCOMPARE(pair.upDown->position(), 1);
}

void TestUpDown::arrows_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("up by one") << 1 << 99 << "10" << true << 1 << "11";
    QTest::newRow("down by one") << 1 << 99 << "10" << false << 1 << "9";
    QTest::newRow("up stops at the maximum") << 1 << 99 << "98" << true << 3 << "99";
    QTest::newRow("down stops at the minimum, no wrap") << 5 << 59 << "6" << false << 3 << "5";
    QTest::newRow("up from a typed value") << 1 << 99 << " 41 " << true << 1 << "42";
    // The shown value is brought inside the limits before the step: 150 becomes 99, and one up
    // stays at 99. In the next row one down gives 98, not 149.
    QTest::newRow("up from a value above the limits") << 1 << 99 << "150" << true << 1 << "99";
    QTest::newRow("down from a value above the limits") << 1 << 99 << "150" << false << 1 << "98";
    QTest::newRow("down at zero") << 0 << 253 << "0" << false << 1 << "0";
}

void TestUpDown::arrows()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, shown);
    QFETCH(bool, up);
    QFETCH(int, clicks);
    QFETCH(QString, expected);

    Pair pair(minimum, maximum, 10);
    pair.upDown->resize(17, 23);
    pair.parent.show();
    // Replaces the starting 10 without telling the up-down, so the click has to take its number
    // from the edit.
    pair.edit->setText(shown);
    QToolButton *button = up ? pair.upDown->upButton() : pair.upDown->downButton();
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(pair.edit->text(), expected);
}

void TestUpDown::arrowKeysInEdit()
{
    Pair pair(0, 253, 180);
    // The key goes to the edit, not to the up-down, which sees it through its event filter on the
    // edit. From 180 the three keys give 181, 180 and 179.
    QTest::keyClick(pair.edit, Qt::Key_Up);
    QCOMPARE(pair.edit->text(), QStringLiteral("181"));
    QTest::keyClick(pair.edit, Qt::Key_Down);
    QTest::keyClick(pair.edit, Qt::Key_Down);
    QCOMPARE(pair.edit->text(), QStringLiteral("179"));
}

void TestUpDown::keysAndWheel_data()
{
    QTest::addColumn<QString>("input"); // "key:N" or "wheel:DELTA", on the edit or the up-down
    QTest::addColumn<bool>("onUpDown");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expected");

    QTest::newRow("PageUp steps ten") << "key:" + QString::number(Qt::Key_PageUp) << false << "50"
                                      << "60";
    QTest::newRow("PageDown steps ten")
        << "key:" + QString::number(Qt::Key_PageDown) << false << "50"
        << "40";
    // A step of ten that overshoots stops at the limit: 95 + 10 ends at 99, and below 4 - 10 ends
    // at 1.
    QTest::newRow("PageUp stops at the maximum")
        << "key:" + QString::number(Qt::Key_PageUp) << false << "95"
        << "99";
    QTest::newRow("PageDown stops at the minimum")
        << "key:" + QString::number(Qt::Key_PageDown) << false << "4"
        << "1";
    QTest::newRow("wheel up a notch, on the edit") << "wheel:120" << false << "50"
                                                   << "51";
    QTest::newRow("wheel down two notches, on the arrows") << "wheel:-240" << true << "50"
                                                           << "48";
    // A wheel notch is 120 units in Qt. Smaller turns are added up across events, so 60 moves
    // nothing by itself, and a second 60 completes the notch and steps once.
    QTest::newRow("half a notch does nothing yet") << "wheel:60" << true << "50"
                                                   << "50";
    QTest::newRow("two half notches make one") << "wheel:60,60" << true << "50"
                                               << "51";
}

void TestUpDown::keysAndWheel()
{
    QFETCH(QString, input);
    QFETCH(bool, onUpDown);
    QFETCH(QString, start);
    QFETCH(QString, expected);

    Pair pair(1, 99, 10);
    pair.upDown->resize(17, 23);
    pair.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pair.parent));
    pair.edit->setText(start);
    // The cast gives both branches the common type QWidget, which the conditional operator would
    // not find by itself.
    QWidget *target = onUpDown ? static_cast<QWidget *>(pair.upDown) : pair.edit;
    const QString kind = input.section(':', 0, 0);
    // A comma separates events, not parts of one: "60,60" sends two wheel events of 60 each.
    const QStringList values = input.section(':', 1).split(',');
    for (const QString &value : values) {
        if (kind == "key") {
            QTest::keyClick(target, Qt::Key(value.toInt()));
        } else {
            const QPointF at(target->width() / 2.0, target->height() / 2.0);
            // The turn is passed as the angle delta, with an empty pixel delta, as from an
            // ordinary mouse wheel.
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, value.toInt()),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
        }
    }
    QCOMPARE(pair.edit->text(), expected);
}

void TestUpDown::rangeText_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hours") << 1 << 99 << "horas"
                           << "1 a 99 horas";
    QTest::newRow("no unit invented") << 0 << 253 << ""
                                      << "0 a 253";
    QTest::newRow("seconds") << 5 << 59 << "segundos"
                             << "5 a 59 segundos";
}

void TestUpDown::rangeText()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, unit);
    QFETCH(QString, expected);

    // Set in either order, as the window's designer file and code do.
    UpDown upDown;
    // The tooltip has to be rebuilt by each setter, since the unit may come before or after the
    // limits. With an empty unit the text ends at the number, with no blank after it.
    upDown.setUnit(unit);
    upDown.setMinimum(minimum);
    upDown.setMaximum(maximum);
    QCOMPARE(upDown.toolTip(), expected);
    UpDown other;
    other.setRange(minimum, maximum);
    other.setUnit(unit);
    QCOMPARE(other.toolTip(), expected);
    QCOMPARE(other.rangeText(), expected);
    // The arrows have none of their own, so they show this one.
    QVERIFY(other.upButton()->toolTip().isEmpty());
}

void TestUpDown::arrowsAreNamed()
{
    UpDown upDown;
    // The names are there from construction, without an edit or a range being set.
    QCOMPARE(upDown.upButton()->accessibleName(), QStringLiteral("Aumentar"));
    QCOMPARE(upDown.downButton()->accessibleName(), QStringLiteral("Diminuir"));
}

// The edit goes before its up-down, as when the window's children are deleted in order: the
// events its QWidget part sends while it is destroyed reach the filter, which must not treat
// it as a QLineEdit any more (the sanitizer build stops on that downcast).
void TestUpDown::editDestroyedFirst()
{
    QWidget parent;
    auto *edit = new QLineEdit(&parent);
    auto *upDown = new UpDown(&parent);
    upDown->setBuddy(edit);
    parent.show();
    // Focus gives the edit something to give up while it is being destroyed, which can send events
    // through the filter at that moment.
    edit->setFocus();
    delete edit;
    // The up-down must forget the deleted edit by itself. Afterwards it still works alone: with no
    // text to read, position() returns the 5 just set.
    QCOMPARE(upDown->buddy(), nullptr);
    upDown->setPosition(5);
    QCOMPARE(upDown->position(), 5);
}

QTEST_MAIN(TestUpDown)
#include "tst_updown.moc"
