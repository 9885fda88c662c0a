#include "settingsbinding.h"

#include "updown.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <stdexcept>

namespace colvetra::settingsbinding {

namespace {

using record::Kind;
using record::Setting;

// The control of each setting, in record order.
constexpr std::array<const char *, record::kFieldCount> kObjectNames = {
    "chkBeacon",
    "chkReproduzirBeaconNoLink",
    "edtIndicativo",
    "intervaloBeacon",
    "cmbTomCW",
    "cmbVelocidadeCW",
    "chkTocarVoiceID",
    "duracaoVoiceID",
    "radVoiceIDHIGH",
    "cmbSeqVoiceID",
    "cmbBeepRX",
    "chkBeepRotativoNoRX",
    "intervaloTrocaBeepRX",
    "cmbBeepLink",
    "chkBeepRotativoLink",
    "intervaloTrocaBeepLink",
    "chkTocarBeepNoLink",
    "RadOpLinkDuplex",
    "cmbCOSRX",
    "cmbCOSLINK",
    "duracaoTOT",
    "edtTolerancia",
    "duracaoCooler",
    "edtSenha",
    "chkRptDesabilitado",
    "chkRadioLinkDesabilitado",
    "chkEsconderDTMF",
    "chkAlarmeDesabilitado",
    "chkTocarBeepNoBeacon",
    "chkSaidaLogica",
};

template <typename T> T *control(QWidget *root, const record::Field &field)
{
    const char *name = objectName(field.setting);
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("no control for the setting ") + name);
    return found;
}

// The other button of a radio pair: the one radio button beside the first in its parent.
QRadioButton *partner(QRadioButton *first)
{
    const auto siblings =
        first->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    for (QRadioButton *sibling : siblings) {
        if (sibling != first)
            return sibling;
    }
    throw std::logic_error("radio button without a partner: " + first->objectName().toStdString());
}

record::Value readField(QWidget *root, const record::Field &field)
{
    record::Value value;
    switch (field.kind) {
    case Kind::Flag:
        value.number = control<QAbstractButton>(root, field)->isChecked() ? 1 : 0;
        break;
    case Kind::Choice:
        value.number = control<QRadioButton>(root, field)->isChecked() ? 1 : 0;
        break;
    case Kind::Number:
        value.number = control<UpDown>(root, field)->position();
        break;
    case Kind::List:
        value.number = control<QComboBox>(root, field)->currentIndex();
        break;
    case Kind::Tolerance:
        value.text = control<QLineEdit>(root, field)->text();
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
        if (value.number >= -1 && value.number < combo->count())
            combo->setCurrentIndex(value.number);
        break;
    }
    case Kind::Tolerance:
    case Kind::Callsign:
    case Kind::Password:
        control<QLineEdit>(root, field)->setText(value.text);
        break;
    }
}

} // namespace

const char *objectName(record::Setting setting)
{
    return kObjectNames[std::size_t(record::fieldIndex(setting))];
}

record::Values read(QWidget *root)
{
    record::Values values;
    const auto &fields = record::fields();
    // Reading an up-down rewrites its edit: with a password no record can carry, nothing else
    // is read, so the window stays as it was.
    const auto password = std::size_t(record::fieldIndex(Setting::Password));
    values[password] = readField(root, fields[password]);
    if (!record::passwordFits(values[password].text))
        throw Error(record::passwordMessage());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != password)
            values[i] = readField(root, fields[i]);
    }
    return values;
}

void write(QWidget *root, const record::Values &values)
{
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        writeField(root, fields[i], values[i]);
}

} // namespace colvetra::settingsbinding
