/*
 * Turns a board's settings into a printable or exportable sheet: a PDF page, a standalone HTML
 * page or a CSV table, held as bytes and then written to a path whose suffix picks the form. The
 * settings become labelled rows once, and each form draws from those same rows, so wording and
 * password masking agree between them. PDF and HTML share one HTML builder, which also adds a foot
 * holding the built record and its backup-file line. Nothing is kept between calls: values and
 * context come in as arguments, and the choice to show the password travels with them down to the
 * file's access rights.
 */
#include "sheet.h"

#include "configfile.h"
#include "nativename.h"
#include "regularfile.h"
#include "safefile.h"
#include "settingsdiff.h"
#include "sheetgroups.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>

namespace colvetra::sheet {

namespace {

const QString kTitle = QStringLiteral("Colvetra — Folha de Configurações");

// Families tried in turn: the Linux desktops' and Windows' own, so accents and every glyph
// come from one embedded font wherever the sheet is made.
const QStringList kSansFamilies = {QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"),
                                   QStringLiteral("Liberation Sans"), QStringLiteral("Tahoma")};
// Goes inside a double-quoted style attribute, so the family names take single quotes. The closing
// semicolon is needed because the foot puts another property straight after it.
const QString kMonoCss =
    QStringLiteral("font-family: 'DejaVu Sans Mono', 'Courier New', 'Liberation Mono', monospace;");

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Quotes a field only when a comma, a quote or a line break would split it. For example, a"b,c
// becomes "a""b,c", while plain text comes back unchanged.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
    // would be doubled too.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The HTML of the sheet; for a file of its own, a whole page, else what QTextDocument takes.
QString sheetHtml(const record::Values &values, const Context &context, bool page)
{
    QString out;
    // The PDF goes without this head and its stylesheet, so any look that both forms need has to
    // be written inline below.
    if (page) {
        out += QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n"
                              "<meta charset=\"utf-8\">\n<title>%1</title>\n"
                              "<style>body { font-family: 'DejaVu Sans', Arial, sans-serif; "
                              "max-width: 48em; } td { padding: 1px 6px; } "
                              "table { border-collapse: collapse; }</style>\n</head>\n<body>\n")
                   .arg(escaped(kTitle));
    }
    out += QStringLiteral("<h2 style=\"margin-bottom: 2px;\">%1</h2>\n").arg(escaped(kTitle));
    // The board on a line of its own (when known), then when and by what the sheet was made.
    QStringList board;
    if (!context.board.isEmpty())
        board << QStringLiteral("Placa: <b>%1</b>").arg(escaped(context.board));
    if (!context.port.isEmpty())
        board << QStringLiteral("Porta: %1").arg(escaped(context.port));
    const QString made =
        QStringLiteral("Data: %1 &nbsp;·&nbsp; Versão do programa: %2")
            .arg(escaped(context.when.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
                 escaped(context.version));
    out += QStringLiteral("<p style=\"margin-top: 0px;\">%1%2</p>\n")
               .arg(board.isEmpty()
                        ? QString()
                        : board.join(QStringLiteral(" &nbsp;·&nbsp; ")) + QStringLiteral("<br>"),
                    made);

    const QList<Row> list = rows(values, context.showPassword);
    QString group;
    for (const Row &row : list) {
        // Rows of one group arrive together, so a change of title closes the open table and starts
        // the next. An empty group means that no table is open yet.
        if (row.group != group) {
            if (!group.isEmpty())
                out += QStringLiteral("</table>\n");
            group = row.group;
            out += QStringLiteral("<h3 style=\"margin-top: 8px; margin-bottom: 2px;\">%1</h3>\n"
                                  "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\">\n")
                       .arg(escaped(group));
        }
        // Both texts go in through a single arg() call: chained calls would take a "%2" inside the
        // label for a place to fill.
        out += QStringLiteral("<tr><td width=\"45%\">%1</td><td><b>%2</b></td></tr>\n")
                   .arg(escaped(row.label), escaped(row.value));
    }
    // The loop closes a table only when another group follows, so the last one is closed here.
    if (!group.isEmpty())
        out += QStringLiteral("</table>\n");

    const Foot bottom = foot(values, context.showPassword);
    out += QStringLiteral("<hr>\n<p style=\"font-size: 7pt;\">");
    if (bottom.built) {
        // The callsign's spaces count: kept as they are.
        out += QStringLiteral("Registro: <span style=\"%1 white-space: pre;\">%2</span><br>\n"
                              "Arquivo .bk (Base64): <span style=\"%1\">%3</span>")
                   .arg(kMonoCss, escaped(bottom.record), escaped(bottom.bkLine));
        if (!context.showPassword)
            out += QStringLiteral("<br>\nA senha DTMF aparece como %1: troque-a ao digitar o "
                                  "registro de volta.")
                       .arg(maskedPassword());
    } else {
        out +=
            QStringLiteral("Registro: não foi possível montá-lo: %1").arg(escaped(bottom.notBuilt));
    }
    out += QStringLiteral("</p>\n");
    if (page)
        out += QStringLiteral("</body>\n</html>\n");
    return out;
}

} // namespace

// Only what follows the last dot counts, in any letter case: "placa.v2.PDF" gives Pdf, and a name
// without a suffix gives nothing.
std::optional<Format> formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("html"))
        return Format::Html;
    return std::nullopt;
}

QString formatRefusal(const QString &path)
{
    return QStringLiteral("a folha deve terminar em .pdf, .csv ou .html: %1")
        .arg(nativename::shown(path));
}

QString programVersion()
{
    // The two literals are joined at compile time, so COLVETRA_VERSION must be defined as a quoted
    // string.
    return QStringLiteral("Colvetra " COLVETRA_VERSION);
}

// A fixed text, whatever the password's length. The foot masks by the field's width instead, so
// its note quoting this text matches the record only while that field is four characters wide.
QString maskedPassword()
{
    return QStringLiteral("****");
}

// The order is that of groups() and of the settings within each, not that of the record. Callers
// rely on it to keep a group's rows adjacent.
QList<Row> rows(const record::Values &values, bool showPassword)
{
    QList<Row> out;
    for (const Group &group : groups()) {
        for (const record::Setting setting : group.settings) {
            const record::Field &field = record::field(setting);
            const record::Value &value = values[std::size_t(record::fieldIndex(setting))];
            const bool masked = field.kind == record::Kind::Password && !showPassword;
            out.append(Row{group.title, settingsdiff::label(field), QString::fromLatin1(field.key),
                           masked ? maskedPassword() : settingsdiff::windowValue(field, value)});
        }
    }
    return out;
}

// Settings that cannot make a record do not stop the sheet: the error's text is returned in
// notBuilt, built keeps its default, and the rows are still printed.
Foot foot(const record::Values &values, bool showPassword)
{
    Foot out;
    QByteArray built;
    try {
        built = record::build(values);
    } catch (const Error &error) {
        out.notBuilt = error.text();
        return out;
    }
    if (!showPassword) {
        const record::Field &password = record::field(record::Setting::Password);
        // Masked after building, and width for width, so every later field keeps its offset. It
        // also has to precede the encoding below, because Base64 can be read back and would reveal
        // the password.
        built.replace(password.offset, password.width, QByteArray(password.width, '*'));
    }
    out.built = true;
    out.record = QString::fromLatin1(built);
    out.bkLine = QString::fromLatin1(configfile::encode(built));
    return out;
}

QByteArray html(const record::Values &values, const Context &context)
{
    return sheetHtml(values, context, true).toUtf8();
}

QByteArray csv(const record::Values &values, bool showPassword)
{
    QString out = QStringLiteral("grupo,configuração,chave,valor\r\n");
    for (const Row &row : rows(values, showPassword)) {
        out += QStringList{csvField(row.group), csvField(row.label), csvField(row.key),
                           csvField(row.value)}
                   .join(QLatin1Char(',')) +
               QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

QByteArray pdf(const record::Values &values, const Context &context)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // This inner block matters: the painter and then the writer are destroyed at its end,
        // which finishes the PDF, and only then is the buffer read.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(kTitle);
        writer.setCreator(context.version);

        QTextDocument document;
        // Makes the layout measure in the writer's 300 dots per inch, so point sizes come out true
        // on paper. The resolution must therefore be set first.
        document.documentLayout()->setPaintDevice(&writer);
        QFont font;
        font.setFamilies(kSansFamilies);
        font.setStyleHint(QFont::SansSerif);
        font.setPointSizeF(10.5);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(sheetHtml(values, context, false));
        // Latin text unshaped has no ligatures: "fi" stays two letters, so the sheet's text is
        // found and copied as it is written.
        QTextCharFormat unshaped;
        unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
        // The format is merged after setHtml(), which replaces the whole content and would drop
        // it.
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.mergeCharFormat(unshaped);
        const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
        // The printable width is 180 mm, 210 less two margins of 15, or roughly 2126 pixels. It is
        // set before the height is read, since wrapping decides the height.
        document.setTextWidth(area.width());

        // One page: a sheet that would run over is drawn smaller rather than cut.
        QPainter painter(&writer);
        const qreal height = document.size().height();
        // Both axes take the same factor to keep the proportions: a height of 4000 over an area of
        // 3200 gives 0.8. The text is not wrapped again, so a shrunken sheet also leaves space at
        // the right.
        if (height > area.height())
            painter.scale(area.height() / height, area.height() / height);
        document.drawContents(&painter);
    }
    return buffer.data();
}

// The suffix and the target are checked before any rendering, and the bytes are complete before
// the write begins, so an Error from those steps leaves the file at path as it was.
void save(const QString &path, const record::Values &values, const Context &context)
{
    const std::optional<Format> format = formatOf(path);
    if (!format)
        throw Error(formatRefusal(path));
    regularfile::checkWriteTarget(path);
    QByteArray bytes;
    switch (*format) {
    case Format::Pdf:
        bytes = pdf(values, context);
        break;
    case Format::Csv:
        bytes = csv(values, context.showPassword);
        break;
    case Format::Html:
        bytes = html(values, context);
        break;
    }
    // A sheet that shows the password is the user's alone, as a ".bk" file is.
    safefile::write(path, bytes,
                    context.showPassword ? safefile::Access::OwnerOnly : safefile::Access::Default);
}

} // namespace colvetra::sheet
