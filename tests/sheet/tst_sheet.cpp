// The settings sheet: the PDF's text holds every group heading, label and value as the window
// words them and the record at the foot, on one A4 page with its fonts embedded and nothing
// past the page's edges; the DTMF password is masked unless asked for; a record with a list
// index out of range makes a sheet that says so, and settings that make no record a sheet that
// says why; the CSV carries every setting back to the same record.

#include "configfile.h"
#include "settingsdiff.h"
#include "sheet.h"
#include "sheetgroups.h"
#include "testdata.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

namespace {

// Goes through the same loader as a real ".bk" file, so these tests start from values as
// configfile gives them.
record::Values valuesOf(const QString &name)
{
    return configfile::load(testDataPath(name)).values;
}

// Day 9 and month 3 differ, so the expected "09/03/2026 14:05" would show the two swapped.
// showPassword is left at its default, and the tests of the masked sheet rely on that being off.
sheet::Context fixedContext()
{
    sheet::Context context;
    context.board = QStringLiteral("Repetidora do Pico");
    context.port = QStringLiteral("ttyUSB0");
    context.when = QDateTime(QDate(2026, 3, 9), QTime(14, 5));
    return context;
}

// A poppler tool's output on the PDF.
QString popplerOf(const QString &tool, const QStringList &arguments, const QByteArray &pdf)
{
    // The directory and the PDF in it are removed on return, which is after the tool has finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("folha.pdf"));
    putFile(path, pdf);
    QProcess process;
    // Without "-", pdftotext writes a text file beside the PDF instead of printing. The other
    // tools used here print by themselves and get no extra argument.
    const QStringList output =
        tool == QLatin1String("pdftotext") ? QStringList{QStringLiteral("-")} : QStringList();
    process.start(tool, arguments + QStringList{path} + output);
    // A failure comes back as text, so the caller's own check fails and can print the reason. A
    // check that something is absent would pass on that text; it needs a check beside it that
    // something is present.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)")
            .arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString textOf(const QByteArray &pdf)
{
    // The layout mode keeps a label and its value on the same line, which the line-by-line checks
    // depend on.
    return popplerOf(QStringLiteral("pdftotext"), {QStringLiteral("-layout")}, pdf);
}

// A record as the laid-out text has it: pdftotext may widen a run of spaces (the callsign's
// padding), so runs count as one on both sides. The ".bk" line beside it is compared exactly.
QString spaced(const QByteArray &record)
{
    return QString::fromLatin1(record).replace(QRegularExpression(QStringLiteral(" +")),
                                               QStringLiteral(" "));
}

bool holdsRecord(const QString &text, const QByteArray &record)
{
    QString collapsed = text;
    collapsed.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    // Only spaces are collapsed, so line breaks survive. The newline at the end demands that the
    // record closes its line, which fails if it is wrapped or followed by more text.
    return collapsed.contains(QStringLiteral("Registro: ") + spaced(record) + QLatin1Char('\n'));
}

// The CSV's rows, without the header, each split into its fields (quotes as RFC 4180 has them).
QList<QStringList> csvRows(const QByteArray &csv)
{
    QList<QStringList> rows;
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(csv);
    // Walks the text once. For example, a,"b""c" and CR LF give the row {a, b"c}: inside quotes,
    // commas and line breaks belong to the field.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one, or its first half would
            // end the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char('\n')) {
            // A row is stored only at its CR LF, so text behind the last one is dropped and a
            // final CR LF adds no empty row.
            fields << field;
            field.clear();
            rows << fields;
            fields.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // The header is still the first entry here; csvRoundTrips() checks the count with it and then
    // skips it.
    return rows;
}

// A value back from the window's words, as a person typing the sheet back in would read it.
record::Value valueFromWords(const record::Field &field, const QString &words)
{
    // Each kind fills only the members it needs; the rest keep their defaults.
    record::Value value;
    switch (field.kind) {
    case record::Kind::Flag:
        value.number = words == QLatin1String("Ativado") ? 1 : 0;
        break;
    case record::Kind::Choice:
        // The first caption stands for 1. The second gives 0, and so does a wording that is not in
        // the list.
        value.number = record::choiceCaptions(field.setting).indexOf(words) == 0 ? 1 : 0;
        break;
    case record::Kind::List:
        // Words that match no item give -1, the index that makes record::build() fail in
        // recordThatCannotBeBuiltSaysWhy().
        value.number = record::listItems(field.setting).indexOf(words);
        break;
    case record::Kind::Number:
    case record::Kind::Tolerance:
        value.number = words.toInt();
        // A tolerance needs both forms, its number and its digits as written; a plain number
        // leaves the text empty.
        value.text = field.kind == record::Kind::Tolerance ? words : QString();
        break;
    case record::Kind::Callsign:
    case record::Kind::Password:
        value.text = words;
        break;
    }
    return value;
}

} // namespace

class TestSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everySettingUnderOneGroup();
    void pdfHoldsEverySetting_data();
    void pdfHoldsEverySetting();
    void passwordMaskedUnlessAsked();
    void onePageFontsEmbeddedNothingCut();
    void oddValuesSaySo();
    void recordThatCannotBeBuiltSaysWhy();
    void csvRoundTrips_data();
    void csvRoundTrips();
    void htmlHoldsEverySetting();
    void formatsByEnding();
};

// QTest runs this before the other tests and skips them if it fails. pdfinfo and pdffonts, used
// further down, come in the same package as pdftotext.
void TestSheet::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext (poppler-utils) is needed: scripts/install-deps.sh test installs it");
}

void TestSheet::everySettingUnderOneGroup()
{
    QList<record::Setting> seen;
    QStringList titles;
    for (const sheet::Group &group : sheet::groups()) {
        titles << group.title;
        for (const record::Setting setting : group.settings) {
            // No setting twice here, together with the total of kFieldCount below, means that each
            // setting stands in exactly one group.
            QVERIFY(!seen.contains(setting));
            seen << setting;
            QCOMPARE(sheet::groupOf(setting), group.title);
        }
    }
    QCOMPARE(seen.size(), record::kFieldCount);
    QCOMPARE(titles,
             (QStringList{QStringLiteral("Identificação"), QStringLiteral("Bip de Cortesia"),
                          QStringLiteral("Funcionamento da Repetidora")}));
}

// Each file named here needs a ".record" beside it with the same stem, as the tests swap the
// ending. csvRoundTrips_data() reuses these rows.
void TestSheet::pdfHoldsEverySetting_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("default") << QStringLiteral("default.bk");
    QTest::newRow("distinct") << QStringLiteral("distinct.bk");
    QTest::newRow("longest items") << QStringLiteral("sheet-longest.bk");
}

void TestSheet::pdfHoldsEverySetting()
{
    QFETCH(QString, file);
    const record::Values values = valuesOf(file);
    sheet::Context context = fixedContext();
    // Has to agree with the true passed to sheet::rows() below, or the password's row would not
    // match the PDF.
    context.showPassword = true;
    const QByteArray pdf = sheet::pdf(values, context);
    QVERIFY(pdf.startsWith("%PDF-"));
    const QString text = textOf(pdf);
    // One line of text a setting: its label, then its value in the window's words.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The pattern wants the whole line: the label, at least two spaces as the gap between columns,
    // then the value. Both are escaped because labels such as "Bip de cortesia (RX)" hold
    // parentheses, and a single arg() call fills both places, so a percent sign in a label is not
    // taken for a marker.
    for (const sheet::Row &row : sheet::rows(values, true)) {
        // An empty callsign leaves its label alone on the line.
        const QRegularExpression line(
            QStringLiteral("^\\s*%1(\\s{2,}%2)?\\s*$")
                .arg(QRegularExpression::escape(row.label), QRegularExpression::escape(row.value)));
        QVERIFY2(!lines.filter(line).isEmpty(),
                 qPrintable(row.label + ": " + row.value + "\n" + text));
    }
    // List contains() compares whole lines, so a title has to stand alone and start at the left
    // edge.
    for (const sheet::Group &group : sheet::groups())
        QVERIFY2(lines.contains(group.title), qPrintable(group.title));
    QVERIFY(text.contains(QStringLiteral("Colvetra — Folha de Configurações")));
    QVERIFY(text.contains(QStringLiteral("Placa: Repetidora do Pico")));
    QVERIFY(text.contains(QStringLiteral("Porta: ttyUSB0")));
    QVERIFY(text.contains(QStringLiteral("Data: 09/03/2026 14:05")));
    QVERIFY(text.contains(QStringLiteral("Versão do programa: ") + sheet::programVersion()));
    // The record, as it is and as a ".bk" holds it.
    const QByteArray record = testData(file.chopped(3) + QStringLiteral(".record"));
    QVERIFY2(holdsRecord(text, record), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Arquivo .bk (Base64): ") +
                          QString::fromLatin1(configfile::encode(record))));
}

void TestSheet::passwordMaskedUnlessAsked()
{
    // distinct.record's password is 9182.
    const record::Values values = valuesOf(QStringLiteral("distinct.bk"));
    const QByteArray record = testData(QStringLiteral("distinct.record"));
    const QString password = QStringLiteral("9182");
    QByteArray masked = record;
    // The password takes bytes 45 to 48 of the record. Four asterisks keep the length, so nothing
    // behind it moves.
    masked.replace(45, 4, "****");

    sheet::Context context = fixedContext();
    const QString hidden = textOf(sheet::pdf(values, context));
    QVERIFY2(!hidden.contains(password), qPrintable(hidden));
    QVERIFY(
        QRegularExpression(QStringLiteral("Senha DTMF\\s+\\*\\*\\*\\*")).match(hidden).hasMatch());
    QVERIFY(holdsRecord(hidden, masked));
    const QString bk = QString::fromLatin1(configfile::encode(masked));
    // Base64 hides nothing: the line at the foot must be made from the masked record, or anyone
    // could decode the password from it.
    QVERIFY(hidden.contains(bk));
    QVERIFY(!hidden.contains(QString::fromLatin1(configfile::encode(record))));
    // The line at the foot decodes to the record with its password masked.
    QCOMPARE(configfile::decodeLenient(bk.toLatin1()), masked);
    // csv() takes the choice as an argument, while pdf() and html() read it from the context, so
    // each way is tried.
    QVERIFY(!sheet::csv(values, false).contains(password.toLatin1()));
    QVERIFY(!sheet::html(values, context).contains(password.toLatin1()));
    QVERIFY(!sheet::html(values, context).contains(configfile::encode(record)));

    // The values are the same as before, so masking happens when the sheet is written and does not
    // change them.
    context.showPassword = true;
    const QString shown = textOf(sheet::pdf(values, context));
    QVERIFY(QRegularExpression(QStringLiteral("Senha DTMF\\s+9182")).match(shown).hasMatch());
    QVERIFY(holdsRecord(shown, record));
    // The leading comma and the CR LF pin the password to the last column of its row.
    QVERIFY(sheet::csv(values, true).contains(",dtmf_password,9182\r\n"));
}

void TestSheet::onePageFontsEmbeddedNothingCut()
{
    // The file with the longest items is the one most likely to spill onto a second page or past
    // an edge.
    const QByteArray pdf = sheet::pdf(valuesOf(QStringLiteral("sheet-longest.bk")), fixedContext());
    const QString info = popplerOf(QStringLiteral("pdfinfo"), {}, pdf);
    // The newline in the pattern keeps "1" from also matching 10 or more pages.
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch(),
             qPrintable(info));
    // A4 is 595.28 by 841.89 points. The pattern takes the height as 841 or 842, with or without
    // decimals, so a tool or writer that rounds still passes.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))
                 .match(info)
                 .hasMatch(),
             qPrintable(info));
    // pdffonts: every font embedded ("emb" yes) and mapped back to Unicode ("uni" yes).
    const QStringList fonts = popplerOf(QStringLiteral("pdffonts"), {}, pdf)
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .mid(2);
    // mid(2) has dropped the two heading lines. With no fonts left, the loop below would pass
    // without checking anything.
    QVERIFY(!fonts.isEmpty());
    // The pattern is tied to the end of the line, as font names and types in front may hold
    // spaces. It reads embedded, subset, Unicode and the two object numbers; whether a font is a
    // subset does not matter.
    for (const QString &font : fonts)
        QVERIFY2(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+yes\\s+\\d+\\s+\\d+$"))
                     .match(font)
                     .hasMatch(),
                 qPrintable(font));
    // Every word's box lies on the page, 10 mm (28 pt) from its edges at least.
    const QString boxes = popplerOf(QStringLiteral("pdftotext"), {QStringLiteral("-bbox")}, pdf);
    // Captures the left, top, right and bottom of a word's box in points, then the word itself for
    // the failure message.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int words = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++words;
        // With a margin of 28, a word must lie between 28 and 567 across, and between 28 and 814
        // down.
        QVERIFY2(m.captured(1).toDouble() >= 28 && m.captured(3).toDouble() <= 595 - 28,
                 qPrintable(m.captured(5)));
        QVERIFY2(m.captured(2).toDouble() >= 28 && m.captured(4).toDouble() <= 842 - 28,
                 qPrintable(m.captured(5)));
    }
    // If the pattern stopped matching the tool's output, the loop would check nothing and still
    // pass; this count prevents that.
    QVERIFY(words > 100);
    // The longest texts whole, accents and all.
    const QString text = textOf(pdf);
    // Searched in the laid-out text, where a label that was cut or broken over two lines would no
    // longer be found in one piece.
    for (const char *longest :
         {"Operação Como Link de 2 Sentidos", "HIGH (1) quando ativo", "Alternar Entre CW",
          "Intervalo do bip rotativo (Link)", "WWWWWWWWWW"})
        QVERIFY2(text.contains(QString::fromUtf8(longest)), longest);
}

void TestSheet::oddValuesSaySo()
{
    // sheet-odd.bk: the default record with CW speed 9, voice-ID order 7, RX beep 42 and RX COR
    // 5, none of them in its list; the file loads as the window loads it.
    const record::Values values = valuesOf(QStringLiteral("sheet-odd.bk"));
    const QString text = textOf(sheet::pdf(values, fixedContext()));
    // Labels go into the pattern unescaped by the code, so "(RX)" is escaped by hand. The first
    // entry gives "Velocidade CW", spaces, then "fora da lista (9)". Writing each entry as
    // std::pair gives them all one type, which the braced list needs.
    for (const auto &[label, index] :
         {std::pair{"Velocidade CW", 9}, std::pair{"Ordem do Voice-ID", 7},
          std::pair{"Bip de cortesia \\(RX\\)", 42}, std::pair{"COR do rádio RX", 5}}) {
        QVERIFY2(QRegularExpression(QStringLiteral("%1\\s+fora da lista \\(%2\\)")
                                        .arg(QString::fromUtf8(label))
                                        .arg(index))
                     .match(text)
                     .hasMatch(),
                 label);
    }
    // These indexes are out of their lists but still fit in a record, so the foot shows one as
    // usual, with the password masked. Compare the -1 in the next test, which makes none.
    QByteArray masked = testData(QStringLiteral("sheet-odd.record"));
    masked.replace(45, 4, "****");
    QVERIFY2(holdsRecord(text, masked), qPrintable(text));
}

void TestSheet::recordThatCannotBeBuiltSaysWhy()
{
    // A list left without a choice makes no record.
    record::Values values = valuesOf(QStringLiteral("default.bk"));
    // The values are ordered like the record's fields, so fieldIndex() finds the place for a
    // setting.
    values[std::size_t(record::fieldIndex(record::Setting::CwTone))].number = -1;
    QString why;
    try {
        // Takes the expected reason from build() itself, so the test follows any change in its
        // wording.
        record::build(values);
    } catch (const Error &error) {
        why = error.text();
    }
    // Had build() not thrown, the reason would be empty and the search for it below would prove
    // little.
    QVERIFY(!why.isEmpty());
    const sheet::Foot foot = sheet::foot(values, false);
    QVERIFY(!foot.built);
    QCOMPARE(foot.notBuilt, why);
    // simplified() turns line breaks and runs of spaces into one space, since a long reason may
    // wrap on the page. It also allows the single space between label and value in the last
    // pattern.
    const QString text = textOf(sheet::pdf(values, fixedContext())).simplified();
    QVERIFY2(
        text.contains(QStringLiteral("Registro: não foi possível montá-lo: ") + why.simplified()),
        qPrintable(text));
    QVERIFY(
        QRegularExpression(QStringLiteral("Tom CW fora da lista \\(-1\\)")).match(text).hasMatch());
}

void TestSheet::csvRoundTrips_data()
{
    pdfHoldsEverySetting_data();
}

void TestSheet::csvRoundTrips()
{
    QFETCH(QString, file);
    const QByteArray record = testData(file.chopped(3) + QStringLiteral(".record"));
    // The password is shown here because asterisks could not be turned back into the record's
    // digits.
    const QByteArray csv = sheet::csv(record::parse(record), true);
    QVERIFY(csv.startsWith("grupo,configuração,chave,valor\r\n"));
    const QList<QStringList> rows = csvRows(csv);
    // One row for each field, plus the header.
    QCOMPARE(rows.size(), record::kFieldCount + 1);
    record::Values values;
    QList<int> found;
    for (const QStringList &row : rows.mid(1)) {
        QCOMPARE(row.size(), 4);
        int index = -1;
        for (int i = 0; i < record::kFieldCount; ++i) {
            // Matches on the key in the third column and not on the position, so the CSV may list
            // the settings in the order of their groups.
            if (row[2] == QLatin1String(record::fields()[std::size_t(i)].key))
                index = i;
        }
        QVERIFY2(index >= 0, qPrintable(row[2]));
        // No field twice, and as many rows as fields: every entry of the values is filled by the
        // end.
        QVERIFY(!found.contains(index));
        found << index;
        const record::Field &field = record::fields()[std::size_t(index)];
        QCOMPARE(row[0], sheet::groupOf(field.setting));
        QCOMPARE(row[1], settingsdiff::label(field));
        values[std::size_t(index)] = valueFromWords(field, row[3]);
    }
    // Byte for byte, so a value lost or altered in the window's words shows up here.
    QCOMPARE(record::build(values), record);
}

void TestSheet::htmlHoldsEverySetting()
{
    const record::Values values = valuesOf(QStringLiteral("sheet-longest.bk"));
    const QString html = QString::fromUtf8(sheet::html(values, fixedContext()));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    // Passes false to agree with fixedContext(), which leaves the password masked.
    for (const sheet::Row &row : sheet::rows(values, false)) {
        QVERIFY(html.contains(row.label.toHtmlEscaped()));
        // Values are escaped before the search, as a character such as "<" or "&" must not reach
        // the page as markup.
        QVERIFY(html.contains(QStringLiteral("<b>%1</b>").arg(row.value.toHtmlEscaped())));
    }
    // The titles are searched as they are; none of the three holds a character that HTML escapes.
    for (const sheet::Group &group : sheet::groups())
        QVERIFY(html.contains(QStringLiteral(">%1</h3>").arg(group.title)));
}

void TestSheet::formatsByEnding()
{
    // Letter case does not matter, and only the last ending counts, so "a.pdf.bk" below has no
    // format. A bare "pdf" without a dot has none either, and the result is then empty.
    QCOMPARE(sheet::formatOf(QStringLiteral("a.pdf")), sheet::Format::Pdf);
    QCOMPARE(sheet::formatOf(QStringLiteral("/x/a.PDF")), sheet::Format::Pdf);
    QCOMPARE(sheet::formatOf(QStringLiteral("a.csv")), sheet::Format::Csv);
    QCOMPARE(sheet::formatOf(QStringLiteral("a.Html")), sheet::Format::Html);
    for (const char *name : {"a.htm", "a.txt", "a", "a.pdf.bk", "pdf"})
        QVERIFY2(!sheet::formatOf(QString::fromLatin1(name)), name);

    // A name of no sheet's format is refused before anything is written.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("folha.txt"));
    try {
        sheet::save(path, valuesOf(QStringLiteral("default.bk")), fixedContext());
        // Reached only if save() returns instead of throwing.
        QFAIL("saved");
    } catch (const Error &error) {
        QCOMPARE(error.text(),
                 QStringLiteral("a folha deve terminar em .pdf, .csv ou .html: ") + path);
    }
    // The refusal must come before the file is created, or an empty one would be left behind.
    QVERIFY(!QFile::exists(path));
}

// Unlike the codec's test, this one needs a QGuiApplication, as drawing a PDF uses Qt's fonts.
QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
