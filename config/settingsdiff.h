#pragma once

// Settings side by side: which settings two records disagree on, and each value in the words
// the window uses for it, so a comparison, a history and a printed sheet all read like the
// window the user knows.

#include "record.h"

#include <QList>
#include <QString>

namespace colvetra::settingsdiff {

// The label as the window shows it, without a trailing colon ("TOT:" -> "TOT").
QString label(const record::Field &field);

// A value as the window shows it: a list's choice by its text ("fora da lista (N)" when the
// index lies outside it, as a lenient load allows), a check box as "Ativado" or "Desativado",
// a radio pair by the chosen button's caption, a number in decimal, a text as it is.
QString windowValue(const record::Field &field, const record::Value &value);

// One setting the two records disagree on.
struct Difference {
    int field = 0; // index in record::fields()
    record::Value older;
    record::Value newer;
};

// The settings whose values differ, in record order; empty when the records agree.
QList<Difference> between(const record::Values &older, const record::Values &newer);

} // namespace colvetra::settingsdiff
