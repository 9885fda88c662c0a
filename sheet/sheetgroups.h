#pragma once

// The settings under the group headings of the window, in the order the window shows them, so
// a sheet reads like the window. Every setting is in exactly one group (checked when the table
// is compiled).

#include "record.h"

#include <QList>
#include <QString>

namespace colvetra::sheet {

struct Group {
    QString title; // the window's group box caption, without its padding
    QList<record::Setting> settings;
};

// The window's groups, top to bottom, left to right.
const QList<Group> &groups();

// The title of the group the setting is under.
QString groupOf(record::Setting setting);

} // namespace colvetra::sheet
