#pragma once

// A sheet of a record's settings, to print and take to the site or file with its papers: a
// one-page A4 PDF, a CSV (one row per setting) or an HTML page. Every setting is under the
// window's group headings with its label and value in the window's words; the record itself is
// at the foot, so the sheet can be typed back into a ".bk" file. The DTMF password is masked
// unless the user asks to show it: a sheet travels.

#include "error.h"
#include "record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace colvetra::sheet {

enum class Format { Pdf, Csv, Html };

// The format a file name asks for by its ending (".pdf", ".csv", ".html" in any case); none
// for anything else.
std::optional<Format> formatOf(const QString &path);

// Why a name is refused as a sheet's: "a folha deve terminar em .pdf, .csv ou .html: PATH".
QString formatRefusal(const QString &path);

// The program's version, as the sheets name it.
QString programVersion();

// What the sheet says besides the settings.
struct Context {
    QString board; // the board's name, empty when not known
    QString port;  // the port it was read from, empty when not known
    QDateTime when = QDateTime::currentDateTime();
    QString version = programVersion();
    bool showPassword = false; // the DTMF password in the clear, in the list and the record
};

// What stands in the password's place when it is not shown.
QString maskedPassword();

// One setting as the sheet lists it.
struct Row {
    QString group; // the window's group heading
    QString label; // the window's label, without a colon
    QString key;   // the fixed English key of the JSON output
    QString value; // in the window's words; the masked password unless shown
};

// Every setting, group by group in the window's order.
QList<Row> rows(const record::Values &values, bool showPassword);

// The record at the foot: its characters and its ".bk" line (Base64), the password's
// characters masked unless shown; or, when the settings make no record, why.
struct Foot {
    bool built = false;
    QString record;   // the record's characters
    QString bkLine;   // the line a ".bk" file holds
    QString notBuilt; // why there is no record
};
Foot foot(const record::Values &values, bool showPassword);

// The sheet as an HTML page (UTF-8).
QByteArray html(const record::Values &values, const Context &context);
// The CSV: UTF-8, a header line, then one row per setting: group, label, key, value. Lines end
// in CR LF; a field with a comma, a quote or a line break is quoted. The password as rows()
// gives it.
QByteArray csv(const record::Values &values, bool showPassword);
// The one-page A4 PDF, fonts embedded. Needs a QGuiApplication (fonts come from it).
QByteArray pdf(const record::Values &values, const Context &context);

// Makes the sheet of the format the name asks for and saves it through safefile::write
// (private to the user when it shows the password). Throws Error: a name of no sheet's format
// (formatRefusal()), a target that is no regular file, a failed write.
void save(const QString &path, const record::Values &values, const Context &context);

} // namespace colvetra::sheet
