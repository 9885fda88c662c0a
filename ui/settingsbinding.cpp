/*
 * Carries settings between record::Values and the window's widgets, in both directions. Reading
 * and writing walk record::fields(), whose order is also the index into the values; a field's kind
 * picks the widget class and property, and the table gives the widget's object name. Call
 * fillChoices before write: it resets the lists to their defaults, and write accepts a list index
 * only if the list already has that item. A missing table row or widget throws std::logic_error.
 * Widgets are searched under root on each use, so no pointer to them is kept between calls.
 */
#include "settingsbinding.h"

#include "updown.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <stdexcept>

namespace colvetra::settingsbinding {

namespace {

using record::Kind;
using record::Setting;

// The control of each setting, looked up by the setting, so the rows may come in any order.
struct Binding {
    Setting setting;
    // Must equal the widget's object name in the form; a mismatch shows up at run time, when
    // control() throws.
    const char *objectName;
};

constexpr Binding kBindings[] = {
    {Setting::Beacon, "chkBeacon"},
    {Setting::BeaconOnLink, "chkReproduzirBeaconNoLink"},
    {Setting::Callsign, "edtIndicativo"},
    {Setting::BeaconInterval, "intervaloBeacon"},
    {Setting::CwTone, "cmbTomCW"},
    {Setting::CwSpeed, "cmbVelocidadeCW"},
    {Setting::VoiceId, "chkTocarVoiceID"},
    {Setting::VoiceIdDuration, "duracaoVoiceID"},
    {Setting::VoiceIdLevel, "radVoiceIDHIGH"},
    {Setting::VoiceIdOrder, "cmbSeqVoiceID"},
    {Setting::RxBeep, "cmbBeepRX"},
    {Setting::RxBeepRotates, "chkBeepRotativoNoRX"},
    {Setting::RxBeepInterval, "intervaloTrocaBeepRX"},
    {Setting::LinkBeep, "cmbBeepLink"},
    {Setting::LinkBeepRotates, "chkBeepRotativoLink"},
    {Setting::LinkBeepInterval, "intervaloTrocaBeepLink"},
    {Setting::BeepOnLink, "chkTocarBeepNoLink"},
    {Setting::OperatingMode, "RadOpLinkDuplex"},
    {Setting::RxCor, "cmbCOSRX"},
    {Setting::LinkCor, "cmbCOSLINK"},
    {Setting::Tot, "duracaoTOT"},
    {Setting::Tolerance, "edtTolerancia"},
    {Setting::Cooler, "duracaoCooler"},
    {Setting::Password, "edtSenha"},
    {Setting::RepeaterDisabled, "chkRptDesabilitado"},
    {Setting::LinkRadioDisabled, "chkRadioLinkDesabilitado"},
    {Setting::HideDtmf, "chkEsconderDTMF"},
    {Setting::LogicInputAlarm, "chkAlarmeDesabilitado"},
    {Setting::BeepDuringId, "chkTocarBeepNoBeacon"},
    {Setting::LogicOutput, "chkSaidaLogica"},
};

// The search goes through all descendants of root and matches name and class together, so a widget
// with the right name but another class counts as missing. The returned widget still belongs to
// the form.
template <typename T> T *control(QWidget *root, const record::Field &field)
{
    const char *name = objectName(field.setting);
    // Without this check the null name would become a null QString, and findChild would return the
    // first T whatever its name.
    if (!name)
        throw std::logic_error(std::string("no control bound to the setting ") + field.key);
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("no control for the setting ") + name);
    return found;
}

// The other button of a radio pair: the one radio button beside the first in its parent.
QRadioButton *partner(QRadioButton *first)
{
    // Direct children only, so radio buttons in a nested group are not taken for the partner. The
    // parent must hold just this pair: with a third button, the first one found that is not the
    // given one would be returned.
    const auto siblings =
        first->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (QRadioButton *sibling : siblings) {
        if (sibling != first)
            return sibling;
    }
    throw std::logic_error("radio button without a partner: " + first->objectName().toStdString());
}

// Fills the part of the value that the kind uses: the number, the text, or both for a tolerance.
// The rest keeps what a new Value holds.
record::Value readField(QWidget *root, const record::Field &field)
{
    record::Value value;
    switch (field.kind) {
    case Kind::Flag:
        value.number = control<QAbstractButton>(root, field)->isChecked() ? 1 : 0;
        break;
    case Kind::Choice:
        // The first button stands for 1 and its partner for 0, the reverse of their caption
        // indexes: items[0] labels the button that reads as 1.
        value.number = control<QRadioButton>(root, field)->isChecked() ? 1 : 0;
        break;
    case Kind::Number:
        value.number = control<UpDown>(root, field)->position();
        break;
    case Kind::List:
        // The index is -1 when nothing is selected, which writeField accepts back.
        value.number = control<QComboBox>(root, field)->currentIndex();
        break;
    case Kind::Tolerance:
        value.text = control<QLineEdit>(root, field)->text();
        // Text that is not a whole number gives 0 here, while the text itself is kept as typed:
        // "abc" yields number 0 and text "abc".
        value.number = value.text.toInt();
        break;
    case Kind::Callsign:
    case Kind::Password:
        value.text = control<QLineEdit>(root, field)->text();
        break;
    }
    return value;
}

void writeField(QWidget *root, const record::Field &field, const record::Value &value)
{
    switch (field.kind) {
    case Kind::Flag:
        control<QAbstractButton>(root, field)->setChecked(value.number != 0);
        break;
    case Kind::Choice: {
        // The pair is exclusive: checking one button unchecks the other.
        QRadioButton *first = control<QRadioButton>(root, field);
        (value.number == 1 ? first : partner(first))->setChecked(true);
        break;
    }
    case Kind::Number:
        control<UpDown>(root, field)->setPosition(value.number);
        break;
    case Kind::List: {
        QComboBox *combo = control<QComboBox>(root, field);
        // QComboBox takes an index past the end as no selection, so the check is what keeps the
        // former item. With five items, -1 to 4 are applied and 5 is ignored.
        if (value.number >= -1 && value.number < combo->count())
            combo->setCurrentIndex(value.number);
        break;
    }
    case Kind::Tolerance:
    case Kind::Callsign:
    case Kind::Password:
        // A tolerance is written from its text alone, so values built in code must fill the text
        // and not just the number.
        control<QLineEdit>(root, field)->setText(value.text);
        break;
    }
}

} // namespace

// Searches from the top, so the first row wins if a setting were listed twice. The pointer is to a
// string literal and stays valid.
const char *objectName(record::Setting setting)
{
    for (const Binding &binding : kBindings) {
        if (binding.setting == setting)
            return binding.objectName;
    }
    return nullptr;
}

void fillChoices(QWidget *root)
{
    for (const record::Field &field : record::fields()) {
        if (field.kind == Kind::List) {
            QComboBox *combo = control<QComboBox>(root, field);
            // Emptying the list first lets this run again without doubling the items.
            combo->clear();
            combo->addItems(field.items);
            // Comes after addItems because adding to an empty list selects its first item by
            // itself.
            combo->setCurrentIndex(field.initial);
        } else if (field.kind == Kind::Choice) {
            QRadioButton *first = control<QRadioButton>(root, field);
            first->setText(field.items.value(0));
            partner(first)->setText(field.items.value(1));
        }
    }
}

record::Values read(QWidget *root)
{
    record::Values values;
    const auto &fields = record::fields();
    // Reading an up-down rewrites its edit: with a password no record can carry, nothing else
    // is read, so the window stays as it was.
    const auto password = std::size_t(record::fieldIndex(Setting::Password));
    // Values and fields share their indexes, so the password lands in its usual slot although it
    // is read out of turn.
    values[password] = readField(root, fields[password]);
    if (!record::passwordFits(values[password].text))
        throw Error(record::passwordMessage());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != password)
            values[i] = readField(root, fields[i]);
    }
    return values;
}

// Fields are set one by one with no check beforehand: if a control is missing, the exception
// leaves the earlier ones already changed.
void write(QWidget *root, const record::Values &values)
{
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        writeField(root, fields[i], values[i]);
}

} // namespace colvetra::settingsbinding
