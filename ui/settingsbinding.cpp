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

template <typename T> T *control(QWidget *root, const record::Field &field)
{
    T *found = root->findChild<T *>(QString::fromLatin1(field.setting));
    if (!found)
        throw std::logic_error(std::string("no control for the setting ") + field.setting);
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
    case Kind::Number: {
        QWidget *widget = control<QWidget>(root, field);
        if (auto *upDown = qobject_cast<UpDown *>(widget))
            value.number = upDown->position();
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            value.number = combo->currentIndex();
        else
            throw std::logic_error(std::string("no number in ") + field.setting);
        break;
    }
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
    case Kind::Number: {
        QWidget *widget = control<QWidget>(root, field);
        if (auto *upDown = qobject_cast<UpDown *>(widget)) {
            upDown->setPosition(value.number);
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            if (value.number >= -1 && value.number < combo->count())
                combo->setCurrentIndex(value.number);
        } else {
            throw std::logic_error(std::string("no number in ") + field.setting);
        }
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

record::Values read(QWidget *root)
{
    record::Values values;
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        values[i] = readField(root, fields[i]);
    return values;
}

void write(QWidget *root, const record::Values &values)
{
    const auto &fields = record::fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        writeField(root, fields[i], values[i]);
}

} // namespace colvetra::settingsbinding
