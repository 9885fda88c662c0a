// The colvetra program run with arguments, without a display: usage and its errors, exit
// statuses, show and diff on the test files, refused files and ports that do not open.

#include "colvetraprocess.h"
#include "configfile.h"
#include "history.h"
#include "invocation.h"
#include "outputtarget.h"
#include "record.h"
#include "settingsdiff.h"
#include "settingstext.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace colvetra;

namespace {

QStringList linesOf(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QString kMissing = QStringLiteral("/nonexistent/colvetra-test/none.bk");
const QString kNoPort = QStringLiteral("/dev/colvetra-test-no-such-port");

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void historyListsAndNamesDamage();
    void exitStatus_data();
    void exitStatus();
    void showPrintsEverySetting();
    void showJsonHasStableKeys();
    void everySettingHasOneKey();
    void showPrintsAsSaved_data();
    void showPrintsAsSaved();
    void documentedKeysExist_data();
    void documentedKeysExist();
    void documentedCommandsAreTheTable_data();
    void documentedCommandsAreTheTable();
    void diffNamesWhatDiffers();
    void portsListsExtraPorts();
    void textsCannotDriveTheTerminal_data();
    void textsCannotDriveTheTerminal();
    void unansweredNameEnds_data();
    void unansweredNameEnds();
    void refusedOutputTarget_data();
    void refusedOutputTarget();
    void logRefusedBeforeThePort_data();
    void logRefusedBeforeThePort();
    void portThatFailsLeavesTheLog();
    void refusedPemFile_data();
    void refusedPemFile();
    void systemFileRefused_data();
    void systemFileRefused();
    void unwritableFolderRefusedBeforeThePort_data();
    void unwritableFolderRefusedBeforeThePort();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void passwordTheBoardCannotTake();
    void boardsKeptFromRunToRun();
    void unreadableSettingsSurvive();

private:
    Finished run(const QStringList &arguments, int timeoutMs = 20000);
    // Runs colvetra through sh, so arguments may hold bytes that are no UTF-8: script is a
    // shell command line in which "$COLVETRA" is the program.
    Finished runShell(const QByteArray &script, const QString &folder);
    QTemporaryDir m_home;
};

void TestCli::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(COLVETRA_PROGRAM)), COLVETRA_PROGRAM);
}

// A history lists its entries newest first and names a damaged line; PLACA@N is an entry,
// unless a file has that name.
void TestCli::historyListsAndNamesDamage()
{
    using colvetra::history::Kind;
    const colvetra::history::History kept(m_home.filePath(QStringLiteral("colvetra/history")),
                                          QStringLiteral("ttyS9"));
    const colvetra::history::Entry read =
        kept.add(Kind::Read, "/dev/ttyS9", "lida", testData(QStringLiteral("default.record")));
    QFile index(kept.indexPath());
    QVERIFY(index.open(QIODevice::Append));
    index.write("{\"time\":\n");
    index.close();
    kept.add(Kind::Write, "/dev/ttyS9", "conferida", testData(QStringLiteral("other.record")));

    const Finished listed = run({QStringLiteral("history"), QStringLiteral("/dev/ttyS9")});
    QCOMPARE(listed.exitCode, 0);
    const QStringList lines = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).split('\t').mid(2, 3),
             (QStringList{"gravação", "conferida", "/dev/ttyS9"}));
    QCOMPARE(lines.at(1).split('\t').at(0), QStringLiteral("2"));
    QCOMPARE(lines.at(1).split('\t').at(5), read.path);
    QVERIFY2(listed.err.contains("(linha 2)"), listed.err.constData());

    const Finished json =
        run({QStringLiteral("history"), QStringLiteral("ttyS9"), QStringLiteral("--json")});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject whole = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(whole.value("board").toString(), QStringLiteral("ttyS9"));
    QCOMPARE(whole.value("damagedLines").toVariant().toList(), QVariantList{2});
    QCOMPARE(whole.value("entries").toArray().size(), 2);
    QCOMPARE(whole.value("entries").toArray().at(1).toObject().value("file").toString(), read.path);

    const Finished entry = run({QStringLiteral("show"), QStringLiteral("ttyS9@2")});
    QCOMPARE(entry.exitCode, 0);
    QCOMPARE(entry.out, run({QStringLiteral("show"), testDataPath("default.bk")}).out);
    // A file of that name is the file.
    const QString named = m_home.filePath(QStringLiteral("ttyS9@2"));
    QVERIFY(QFile::copy(testDataPath("other.bk"), named));
    QCOMPARE(run({QStringLiteral("show"), named}).out,
             run({QStringLiteral("show"), testDataPath("other.bk")}).out);
}

Finished TestCli::run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    startColvetra(process, arguments, m_home.path());
    return waitForColvetra(process, timeoutMs);
}

void TestCli::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a text standard output holds ("" = it is empty)
    QTest::addColumn<QString>("err"); // a text standard error holds ("" = it is empty)

    const QString usage = QStringLiteral("Uso:");
    const QString def = testDataPath(QStringLiteral("default.bk"));
    const QString other = testDataPath(QStringLiteral("other.bk"));
    const QString shortFile = testDataPath(QStringLiteral("cli/short.bk"));
    const QString badField = testDataPath(QStringLiteral("cli/badfield.bk"));
    const QString foreign = testDataPath(QStringLiteral("cli/foreign.bk"));
    const QString incomplete = QStringLiteral("não contém uma configuração completa");

    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
    QTest::newRow("--help after a command")
        << QStringList{"show", "--help"} << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QStringLiteral("colvetra " COLVETRA_VERSION) << QString();

    // Usage errors: status 2, the reason and the usage on standard error.
    QTest::newRow("unknown command") << QStringList{"frobnicate", "x"} << 2 << QString()
                                     << QStringLiteral("comando desconhecido: frobnicate");
    QTest::newRow("lone word that is no file")
        << QStringList{"shwo"} << 2 << QString() << QStringLiteral("comando desconhecido: shwo");
    QTest::newRow("unknown option") << QStringList{"show", "--bogus", def} << 2 << QString()
                                    << QStringLiteral("opção desconhecida: --bogus");
    QTest::newRow("show without a file") << QStringList{"show"} << 2 << QString()
                                         << QStringLiteral("show: falta o argumento ARQUIVO.bk");
    QTest::newRow("show with two files") << QStringList{"show", def, other} << 2 << QString()
                                         << QStringLiteral("show: argumento a mais");
    QTest::newRow("diff with one file") << QStringList{"diff", def} << 2 << QString()
                                        << QStringLiteral("diff: falta o argumento B");
    QTest::newRow("read without a port")
        << QStringList{"read"} << 2 << QString() << QStringLiteral("read: falta o argumento PORTA");
    QTest::newRow("write without a port") << QStringList{"write", def} << 2 << QString()
                                          << QStringLiteral("write: falta o argumento PORTA");
    QTest::newRow("console without a port") << QStringList{"console"} << 2 << QString()
                                            << QStringLiteral("console: falta o argumento PORTA");
    QTest::newRow("ports with an argument") << QStringList{"ports", "x"} << 2 << QString()
                                            << QStringLiteral("ports: argumento a mais: x");
    QTest::newRow("-o without its file") << QStringList{"read", kNoPort, "-o"} << 2 << QString()
                                         << QStringLiteral("falta o valor da opção");
    QTest::newRow("--json on read") << QStringList{"read", kNoPort, "--json"} << 2 << QString()
                                    << QStringLiteral("a opção --json não vale para read");
    QTest::newRow("--log on show") << QStringList{"show", def, "--log", "x"} << 2 << QString()
                                   << QStringLiteral("a opção --log não vale para show");
    QTest::newRow("--reconnect on read")
        << QStringList{"read", kNoPort, "--reconnect"} << 2 << QString()
        << QStringLiteral("a opção --reconnect não vale para read");
    QTest::newRow("option without a command")
        << QStringList{"--json"} << 2 << QString() << QStringLiteral("precisa de um comando");
    QTest::newRow("empty file name")
        << QStringList{"show", ""} << 2 << QString() << QStringLiteral("show: ARQUIVO.bk vazio");

    // Files.
    QTest::newRow("show a good file")
        << QStringList{"show", def} << 0 << QStringLiteral("Senha DTMF: 4826") << QString();
    QTest::newRow("show a missing file")
        << QStringList{"show", kMissing} << 1 << QString() << kMissing;
    QTest::newRow("show a file cut short")
        << QStringList{"show", shortFile} << 1 << QString() << incomplete;
    QTest::newRow("show a field that does not convert")
        << QStringList{"show", badField} << 1 << QString() << badField;
    QTest::newRow("show another program's .bk")
        << QStringList{"show", foreign} << 1 << QString() << foreign;
    QTest::newRow("diff a file with itself")
        << QStringList{"diff", def, def} << 0 << QString() << QString();
    QTest::newRow("diff two files") << QStringList{"diff", def, other} << 1
                                    << QStringLiteral("Indicativo:  → PY0XYZ") << QString();
    QTest::newRow("diff with a missing file")
        << QStringList{"diff", def, kMissing} << 2 << QString() << kMissing;
    QTest::newRow("diff with a broken file")
        << QStringList{"diff", shortFile, def} << 2 << QString() << incomplete;
    QTest::newRow("diff two files, --json")
        << QStringList{"diff", "--json", def, other} << 1
        << QStringLiteral("  {\"key\": \"rab\", \"label\": \"Rab\", \"a\": 500, \"b\": 75}")
        << QString();
    QTest::newRow("diff a file with itself, --json")
        << QStringList{"diff", def, def, "--json"} << 0 << QStringLiteral("[]") << QString();
    // Neither is a file: a port needs a file to be set against.
    QTest::newRow("diff with no file")
        << QStringList{"diff", "ttyNONE1", "ttyNONE2"} << 2 << QString()
        << QStringLiteral("nem ttyNONE1 nem ttyNONE2 é um arquivo");

    // Ports that do not open, and a file refused before any port is opened.
    QTest::newRow("read a port that does not open")
        << QStringList{"read", kNoPort} << 1 << QString() << kNoPort;
    QTest::newRow("write to a port that does not open")
        << QStringList{"write", def, kNoPort} << 1 << QString() << kNoPort;
    QTest::newRow("write a broken file")
        << QStringList{"write", shortFile, kNoPort} << 1 << QString() << incomplete;
    QTest::newRow("console on a port that does not open")
        << QStringList{"console", kNoPort} << 1 << QString() << kNoPort;
    // Waiting is for a port that was open: one that never opens ends at once.
    QTest::newRow("console --reconnect on a port that does not open")
        << QStringList{"console", kNoPort, "--reconnect"} << 1 << QString() << kNoPort;
}

void TestCli::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Finished result = run(arguments);
    QVERIFY2(result.ended, result.err.constData());
    QCOMPARE(result.status, QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(result.out);
    const QString stdErr = QString::fromUtf8(result.err);
    QVERIFY2(
        result.exitCode == exitCode,
        qPrintable(
            QStringLiteral("exit %1\nout: %2\nerr: %3").arg(result.exitCode).arg(stdOut, stdErr)));
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    if (err.isEmpty())
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    // A usage error ends with the usage, so the user sees what would have been right.
    const bool diffTrouble =
        arguments.first() == QLatin1String("diff") && exitCode == 2 && arguments.size() == 3;
    QCOMPARE(stdErr.contains(QStringLiteral("Uso:")), exitCode == 2 && !diffTrouble);
}

void TestCli::showPrintsEverySetting()
{
    const Finished result = run({QStringLiteral("show"), testDataPath(QStringLiteral("other.bk"))});
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = linesOf(result.out);
    QCOMPARE(lines.size(), record::kFieldCount);
    // Each line is the window's label and the value the record holds.
    const record::Values values = record::parse(testData(QStringLiteral("other.record")));
    for (int i = 0; i < record::kFieldCount; ++i) {
        const record::Field &field = record::fields()[i];
        QVERIFY2(lines[i].startsWith(settingsdiff::label(field) + QStringLiteral(": ")),
                 qPrintable(lines[i]));
        QCOMPARE(lines[i].mid(settingsdiff::label(field).size() + 2),
                 cli::valueText(field, values[i]));
    }
    QVERIFY(lines.contains(QStringLiteral("Ativar Identificação: sim")));
    QVERIFY(lines.contains(QStringLiteral("Indicativo: PY0XYZ")));
    QVERIFY(lines.contains(QStringLiteral("Rab: 75")));
    QVERIFY(lines.contains(QStringLiteral("TOT: 180")));
}

void TestCli::showJsonHasStableKeys()
{
    const Finished result = run({QStringLiteral("show"), QStringLiteral("--json"),
                                 testDataPath(QStringLiteral("other.bk"))});
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject object = document.object();
    QCOMPARE(object.size(), record::kFieldCount);
    QCOMPARE(object.value("beacon"), QJsonValue(true));
    QCOMPARE(object.value("beacon_on_link"), QJsonValue(true));
    QCOMPARE(object.value("callsign"), QJsonValue("PY0XYZ"));
    QCOMPARE(object.value("rab"), QJsonValue(75));
    QCOMPARE(object.value("tot"), QJsonValue(180));
    QCOMPARE(object.value("dtmf_password"), QJsonValue("4826"));
    QCOMPARE(object.value("repeater_disabled"), QJsonValue(false));
    QVERIFY(object.value("mode").isString());
    QVERIFY(object.value("voice_id_level").isString());
    // Keys come in record order, so two files' JSON compare line by line.
    const QStringList lines = linesOf(result.out);
    QCOMPARE(lines.size(), record::kFieldCount + 2);
    for (int i = 0; i < record::kFieldCount; ++i)
        QVERIFY2(lines[i + 1].startsWith("  \"" + cli::jsonKey(i) + "\": "),
                 qPrintable(lines[i + 1]));
}

void TestCli::everySettingHasOneKey()
{
    QSet<QString> keys;
    const QRegularExpression snakeCase(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    for (int i = 0; i < record::kFieldCount; ++i) {
        const QString key = cli::jsonKey(i);
        QVERIFY2(snakeCase.match(key).hasMatch(), qPrintable(QString::number(i) + ": " + key));
        keys.insert(key);
    }
    QCOMPARE(keys.size(), record::kFieldCount);
}

void TestCli::showPrintsAsSaved_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // the file in tests/data/cli that holds the output

    // default.bk and distinct.bk between them give every setting two values, and each radio
    // pair both of its words.
    for (const char *name : {"default", "distinct"}) {
        const QString bk = testDataPath(QStringLiteral("%1.bk").arg(QLatin1String(name)));
        QTest::addRow("%s as text", name)
            << QStringList{QStringLiteral("show"), bk}
            << QStringLiteral("cli/show-%1.txt").arg(QLatin1String(name));
        QTest::addRow("%s as JSON", name)
            << QStringList{QStringLiteral("show"), QStringLiteral("--json"), bk}
            << QStringLiteral("cli/show-%1.json").arg(QLatin1String(name));
    }
}

void TestCli::showPrintsAsSaved()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    // Labels, keys, list texts and words byte for byte as scripts have seen them.
    const Finished result = run(arguments);
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    // Line by line first, so a difference shows where it is.
    QCOMPARE(linesOf(result.out), linesOf(testData(expected)));
    QCOMPARE(result.out, testData(expected));
}

void TestCli::documentedKeysExist_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("before"); // the text just before the list of example keys
    QTest::addColumn<QString>("keyPattern");

    QTest::newRow("README") << QStringLiteral("README.md")
                            << QStringLiteral("`--json` gives fixed English keys (")
                            << QStringLiteral("`([a-z_]+)`");
    QTest::newRow("man page") << QStringLiteral("packaging/colvetra.1.in")
                              << QStringLiteral("(por exemplo")
                              << QStringLiteral("\\.BR ([a-z_]+)");
}

void TestCli::documentedKeysExist()
{
    QFETCH(QString, document);
    QFETCH(QString, before);
    QFETCH(QString, keyPattern);

    // The keys the documents give as examples are keys the program prints.
    QSet<QString> keys;
    for (int i = 0; i < record::kFieldCount; ++i)
        keys.insert(cli::jsonKey(i));
    const QString text = QString::fromUtf8(testData(QStringLiteral("../../") + document));
    const int start = text.indexOf(before);
    QVERIFY2(start >= 0, qPrintable(before));
    const int end = text.indexOf(QLatin1Char(')'), start + before.size());
    const QString list = text.mid(start + before.size(), end - start - before.size());
    int found = 0;
    auto matches = QRegularExpression(keyPattern).globalMatch(list);
    while (matches.hasNext()) {
        const QString key = matches.next().captured(1);
        QVERIFY2(keys.contains(key), qPrintable(key));
        ++found;
    }
    QVERIFY2(found >= 2, qPrintable(list));
}

namespace {

// "read PORTA [-o ARQUIVO.bk]" and "read PORT [-o FILE.bk]" alike become "read X [-o X]":
// the README names the arguments in English.
QString shapeOf(const QString &synopsis)
{
    QString shape = synopsis;
    return shape.replace(QRegularExpression(QStringLiteral("[A-Z]+(\\.bk)?")), QStringLiteral("X"))
        .simplified();
}

// A manual page line (".BI "read " PORTA " \fR[\fB\-o \fIARQUIVO.bk\fR]"") as it reads.
QString roffText(const QString &line)
{
    QString text = line.section(QLatin1Char(' '), 1);
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Quoted pieces keep their spaces; the others are joined as the macro joins them.
    QString joined;
    const QStringList pieces = text.split(QLatin1Char('"'));
    for (int i = 0; i < pieces.size(); ++i)
        joined += i % 2 ? pieces.at(i) : QString(pieces.at(i)).remove(QLatin1Char(' '));
    return joined.simplified();
}

// The commands a document lists, in its order, as their synopses.
QStringList documentedCommands(const QString &document)
{
    const QString text = QString::fromUtf8(testData(QStringLiteral("../../") + document));
    QStringList found;
    if (document.endsWith(QLatin1String(".md"))) {
        // The table's rows: "| `colvetra read PORT [-o FILE.bk]` | ...".
        auto rows = QRegularExpression(QStringLiteral("^\\| `colvetra ([a-z][^`]*)` \\|"),
                                       QRegularExpression::MultilineOption)
                        .globalMatch(text);
        while (rows.hasNext())
            found << rows.next().captured(1);
        return found;
    }
    // The manual page's COMANDOS section: each entry's first line after ".TP".
    const int start = text.indexOf(QLatin1String(".SH COMANDOS"));
    const int end = text.indexOf(QLatin1String(".SH "), start + 1);
    const QStringList lines = text.mid(start, end - start).split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i) == QLatin1String(".TP"))
            found << roffText(lines.at(i + 1));
    }
    return found;
}

} // namespace

// The command table is the one list of commands: --help is printed from it, and the manual
// page and the README list the same commands, in the same order, with the same arguments.
void TestCli::documentedCommandsAreTheTable_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("english"); // names its arguments in English: compared by shape

    QTest::newRow("README") << QStringLiteral("README.md") << true;
    QTest::newRow("man page") << QStringLiteral("packaging/colvetra.1.in") << false;
}

void TestCli::documentedCommandsAreTheTable()
{
    QFETCH(QString, document);
    QFETCH(bool, english);

    QStringList expected;
    for (const cli::Command &command : cli::commands())
        expected << (english ? shapeOf(command.synopsis) : command.synopsis);
    QStringList found = documentedCommands(document);
    if (english) {
        for (QString &synopsis : found)
            synopsis = shapeOf(synopsis);
    }
    QCOMPARE(found, expected);

    // --help shows every synopsis of the table.
    const QString usage = cli::usageText();
    for (const cli::Command &command : cli::commands())
        QVERIFY2(usage.contains(QStringLiteral("  colvetra ") + command.synopsis),
                 qPrintable(command.synopsis));
}

void TestCli::diffNamesWhatDiffers()
{
    const Finished result = run({QStringLiteral("diff"), testDataPath(QStringLiteral("default.bk")),
                                 testDataPath(QStringLiteral("other.bk"))});
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 1);
    // What other.record changes from the default: identification on, also on the link, the
    // callsign and "Rab:"; nothing else.
    const QStringList expected = {
        QStringLiteral("Ativar Identificação: não → sim"),
        QStringLiteral("Reproduzir no Link (Identificação): não → sim"),
        QStringLiteral("Indicativo:  → PY0XYZ"),
        QStringLiteral("Rab: 500 → 75"),
    };
    QCOMPARE(linesOf(result.out), expected);

    const Finished back = run({QStringLiteral("diff"), testDataPath(QStringLiteral("other.bk")),
                               testDataPath(QStringLiteral("default.bk"))});
    QCOMPARE(back.exitCode, 1);
    QCOMPARE(linesOf(back.out).size(), expected.size());
    QVERIFY(linesOf(back.out).contains(QStringLiteral("Rab: 75 → 500")));
}

void TestCli::portsListsExtraPorts()
{
    QProcess process;
    QProcessEnvironment env = commandEnvironment(m_home.path());
    env.insert(QStringLiteral("COLVETRA_EXTRA_PORTS"), QStringLiteral("/dev/pts/987"));
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral(COLVETRA_PROGRAM));
    process.setArguments({QStringLiteral("ports")});
    process.start();
    const Finished result = waitForColvetra(process, 20000);
    QVERIFY(result.ended);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    const QStringList lines = linesOf(result.out);
    QVERIFY2(lines.contains(QStringLiteral("/dev/pts/987\t-\t-\t-")), result.out.constData());
    // Every line has the four columns.
    for (const QString &line : lines)
        QCOMPARE(line.count(QLatin1Char('\t')), 3);
}

void TestCli::textsCannotDriveTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments"); // "TRICK" stands for the file with the trick
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QStringList>("expected"); // lines the output holds exactly

    const QString def = testDataPath(QStringLiteral("default.bk"));
    const QString trick = QStringLiteral("TRICK");
    QTest::newRow("show") << QStringList{"show", trick} << record::kFieldCount
                          << QStringList{"Indicativo: X\\u001b\\r\\nTOT: 9",
                                         "Senha DTMF: \\u001b[2J"};
    QTest::newRow("diff") << QStringList{"diff", def, trick} << 2
                          << QStringList{"Indicativo:  → X\\u001b\\r\\nTOT: 9",
                                         "Senha DTMF: 4826 → \\u001b[2J"};
    // JSON escaped them already: its bytes stay as they were.
    QTest::newRow("show --json") << QStringList{"show", "--json", trick} << record::kFieldCount + 2
                                 << QStringList{"  \"callsign\": \"X\\u001b\\r\\nTOT: 9\",",
                                                "  \"dtmf_password\": \"\\u001b[2J\","};
}

void TestCli::textsCannotDriveTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lineCount);
    QFETCH(QStringList, expected);

    // A callsign with an escape and a line break that would forge a "TOT" line, and a password
    // that would clear the screen.
    QByteArray trick = testData(QStringLiteral("default.record"));
    const record::Field &callsign = record::field(record::Setting::Callsign);
    const record::Field &password = record::field(record::Setting::Password);
    trick.replace(callsign.offset, callsign.width, QByteArray("X\x1b\r\nTOT: 9"));
    trick.replace(password.offset, password.width, QByteArray("\x1b[2J"));
    QCOMPARE(trick.size(), testData(QStringLiteral("default.record")).size());
    const QString path = m_home.filePath(QStringLiteral("trick.bk"));
    putFile(path, configfile::encode(trick) + "\r\n");
    arguments.replaceInStrings(QStringLiteral("TRICK"), path);

    const Finished result = run(arguments);
    QVERIFY2(result.ended, result.err.constData());
    QCOMPARE(result.err, QByteArray());
    for (const char c : result.out) {
        const uchar u = uchar(c);
        QVERIFY2((u >= 0x20 && u != 0x7f) || c == '\n', result.out.constData());
    }
    const QStringList lines = linesOf(result.out);
    QCOMPARE(lines.size(), lineCount);
    for (const QString &line : expected)
        QVERIFY2(lines.contains(line),
                 qPrintable(line + QStringLiteral("\n--\n") + lines.join('\n')));
}

void TestCli::unansweredNameEnds_data()
{
    QTest::addColumn<QStringList>("arguments");

    const QString address = QStringLiteral("rfc2217s://ser2net.hang.invalid:3333");
    QTest::newRow("read") << QStringList{QStringLiteral("read"), address};
    QTest::newRow("console") << QStringList{QStringLiteral("console"), address};
}

void TestCli::unansweredNameEnds()
{
    QFETCH(QStringList, arguments);

    // The look-up of that name never returns (see hanglookup.cpp): the command gives up after
    // its ten seconds and ends then, not when the resolver would.
    QProcess process;
    QProcessEnvironment env = commandEnvironment(m_home.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(COLVETRA_HANG_LOOKUP));
    process.setProcessEnvironment(env);
    process.setProgram(QStringLiteral(COLVETRA_PROGRAM));
    process.setArguments(arguments);
    process.start();
    const Finished result = waitForColvetra(process, 40000);
    QVERIFY2(result.ended, result.err.constData());
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(QString::fromUtf8(result.err)
                 .contains(QStringLiteral(
                     "O nome ser2net.hang.invalid não foi encontrado em 10 segundos.")),
             result.err.constData());
}

void TestCli::refusedOutputTarget_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    for (const QString command : {"read", "console"}) {
        for (const auto &[kind, cause] : refusedKinds())
            QTest::addRow("%s to a %s", qPrintable(command), qPrintable(kind))
                << command << kind << cause;
    }
}

// -o and --log refuse what is not a regular file before the port is tried (opening it
// restarts the board), and leave it as it was; a FIFO does not make the program wait.
void TestCli::refusedOutputTarget()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    const OutputTarget output(kind);
    QVERIFY2(!output.path.isEmpty(), qPrintable(kind));
    const QString &target = output.path;

    const QString option = command == QLatin1String("read") ? "-o" : "--log";
    const Finished result = run({command, kNoPort, option, target}, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.err), refusalText(target, cause) + QLatin1Char('\n'));
    QCOMPARE(nodeOf(target), output.before);
}

void TestCli::logRefusedBeforeThePort_data()
{
    QTest::addColumn<QString>("name"); // in a scratch folder
    QTest::addColumn<QString>("cause");

    QTest::newRow("name too long")
        << QString(300, QLatin1Char('x')) << "o nome do arquivo é longo demais";
    QTest::newRow("folder that does not exist") << "missing/console.log"
                                                << "a pasta não existe";
}

// A log that cannot be made is named, with its cause in Portuguese, before the port is tried.
void TestCli::logRefusedBeforeThePort()
{
    QFETCH(QString, name);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(name);
    const Finished result = run({"console", kNoPort, "--log", log}, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.\n").arg(log, cause));
}

// The log opens only once the port has: a port that fails leaves the log as it was.
void TestCli::portThatFailsLeavesTheLog()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("notes.txt"));
    putFile(log, "notes of the last visit\n");
    QVERIFY(QFile::setPermissions(log, QFileDevice::Permissions(0x6644)));
    const QString before = nodeOf(log);

    const Finished result = run({"console", kNoPort, "--log", log}, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(kNoPort.toUtf8()), result.err.constData());
    QCOMPARE(fileContent(log), QByteArray("notes of the last visit\n"));
    QCOMPARE(nodeOf(log), before);
}

void TestCli::refusedPemFile_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("kind"); // "fifo", "big", or an existing file
    QTest::addColumn<QString>("cause");

    const QString tooLarge =
        "passa de 1024 KiB, grande demais para um certificado ou uma chave (PEM)";
    const QString fifo = "é um pipe (FIFO), não um arquivo comum";
    const QString device = "é um dispositivo, não um arquivo comum";
    const QString ca = "--ca";
    const QString cert = "--cert";
    QTest::newRow("--ca /dev/zero") << ca << "/dev/zero" << device;
    QTest::newRow("--ca FIFO") << ca << "fifo" << fifo;
    QTest::newRow("--ca of 1 MiB and a byte") << ca << "big" << tooLarge;
    QTest::newRow("--cert FIFO") << cert << "fifo" << fifo;
    QTest::newRow("--cert /dev/zero") << cert << "/dev/zero" << device;
}

// Certificate files are read bounded and without waiting, before any connection is made.
void TestCli::refusedPemFile()
{
    QFETCH(QString, option);
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString file = kind;
    if (kind == QLatin1String("fifo")) {
        file = makeOutputTarget(kind, dir.path());
    } else if (kind == QLatin1String("big")) {
        file = dir.filePath(QStringLiteral("big.pem"));
        QFile big(file);
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024 * 1024 + 1));
    }
    QVERIFY2(!file.isEmpty(), qPrintable(kind));
    const Finished result = run({"read", "rfc2217s://127.0.0.1:1", option, file}, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.\n").arg(file, cause));
}

Finished TestCli::runShell(const QByteArray &script, const QString &folder)
{
    QProcess process;
    QProcessEnvironment env = commandEnvironment(m_home.path());
    env.insert(QStringLiteral("COLVETRA"), QStringLiteral(COLVETRA_PROGRAM));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), QString::fromUtf8(script)});
    process.start();
    return waitForColvetra(process, 20000);
}

void TestCli::systemFileRefused_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("target");

    // Each passes for a regular file, or for a folder of them (/proc/self/comm, which would
    // rename the process: refusedOutputTarget).
    for (const QString option : {"-o", "--log"}) {
        for (const QString target :
             {"/proc/version", "/proc/self/new.bk", "/sys/kernel/profiling"}) {
            QTest::addRow("%s %s", qPrintable(option), qPrintable(target)) << option << target;
        }
    }
}

// The kernel's files are refused for what they are, before the port is tried.
void TestCli::systemFileRefused()
{
    QFETCH(QString, option);
    QFETCH(QString, target);

    if (!QFile::exists(target) && !target.endsWith(QLatin1String(".bk")))
        QSKIP("not on this kernel");
    const QString command = option == QLatin1String("-o") ? "read" : "console";
    const Finished result = run({command, kNoPort, option, target}, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.err),
             refusalText(target, "é um arquivo do sistema (como os de /proc e /sys), não um "
                                 "arquivo comum") +
                 QLatin1Char('\n'));
}

void TestCli::unwritableFolderRefusedBeforeThePort_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("where"); // "missing" folder, or a "read-only" file system
    QTest::addColumn<QString>("cause");

    // (--log in a missing folder: logRefusedBeforeThePort)
    QTest::newRow("-o in a folder that does not exist") << "-o"
                                                        << "missing"
                                                        << "a pasta não existe";
    for (const QString option : {"-o", "--log"}) {
        QTest::addRow("%s on a read-only file system", qPrintable(option))
            << option << "read-only"
            << "o sistema de arquivos é somente leitura";
    }
}

// Where nothing can be written is said before the port opens (opening restarts the board).
void TestCli::unwritableFolderRefusedBeforeThePort()
{
    QFETCH(QString, option);
    QFETCH(QString, where);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString command = option == QLatin1String("-o") ? "read" : "console";
    Finished result;
    QString target;
    if (where == QLatin1String("missing")) {
        target = dir.filePath(QStringLiteral("missing/board.bk"));
        result = run({command, kNoPort, option, target}, 10000);
    } else {
        // A read-only tmpfs in a mount namespace of the program's own; root passes every
        // permission check, so only the file system itself can say no to everyone.
        const QString folder = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkdir(folder));
        target = folder + QStringLiteral("/board.bk");
        QProcess process;
        process.setProcessEnvironment(commandEnvironment(m_home.path()));
        const QStringList space = ::geteuid() == 0 ? QStringList{"-m"} : QStringList{"-rm"};
        process.start(QStringLiteral("unshare"),
                      space + QStringList{"sh", "-c",
                                          "mount -t tmpfs -o ro,size=64k tmpfs \"$1\" || exit 99; "
                                          "shift; exec \"$@\"",
                                          "sh", folder, COLVETRA_PROGRAM, command, kNoPort, option,
                                          target});
        result = waitForColvetra(process, 10000);
        if (process.error() == QProcess::FailedToStart || result.exitCode == 99 ||
            result.err.startsWith("unshare:"))
            QSKIP(qPrintable("no mount namespace here: " + result.err));
    }
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2.\n").arg(target, cause));
}

void TestCli::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    const QString def = testDataPath("default.bk");
    const QString other = testDataPath("other.bk");
    QTest::newRow("show") << QStringList{"show", def} << 1;
    QTest::newRow("show --json") << QStringList{"show", "--json", def} << 1;
    QTest::newRow("diff") << QStringList{"diff", def, other} << 2;
    QTest::newRow("ports") << QStringList{"ports"} << 1;
    QTest::newRow("--help") << QStringList{"--help"} << 1;
}

// A full disk under standard output is no success: a script would trust a cut file.
void TestCli::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    QProcess process;
    QProcessEnvironment env = commandEnvironment(m_home.path());
    // ports prints one line at least
    env.insert(QStringLiteral("COLVETRA_EXTRA_PORTS"), QStringLiteral("/dev/colvetra-extra"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(COLVETRA_PROGRAM), arguments);
    const Finished result = waitForColvetra(process, 10000);
    QVERIFY2(result.ended, "still running after 10 s");
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("colvetra: não foi possível escrever na saída padrão: o disco está "
                            "cheio (não há espaço livre para gravar).\n"));
}

void TestCli::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a line standard output holds
    QTest::addColumn<QString>("err"); // standard error, whole

    // old-\xff.bk and Latin-1 "ção" (\xe7\xe3o) are copies of default.bk made by the test.
    QTest::newRow("show a Latin-1 name")
        << QByteArray("\"$COLVETRA\" show \"$(printf 'old-\\377.bk')\"") << 0 << "Indicativo"
        << QString();
    QTest::newRow("diff two odd names")
        << QByteArray("\"$COLVETRA\" diff \"$(printf 'old-\\377.bk')\" "
                      "\"$(printf 'cfg-\\347\\343o.bk')\"")
        << 0 << QString() << QString();
    QTest::newRow("a missing odd name is shown escaped")
        << QByteArray("\"$COLVETRA\" show \"$(printf 'gone-\\377.bk')\"") << 1 << QString()
        << "Não foi possível ler o arquivo \"gone-\\xff.bk\": o arquivo não existe.\n";
    QTest::newRow("a UTF-8 name beside them")
        << QByteArray("\"$COLVETRA\" show 'configuração.bk'") << 1 << QString()
        << "Não foi possível ler o arquivo \"configuração.bk\": o arquivo não existe.\n";
}

// A file name reaches the system as the bytes given, and is shown escaped when it is no text.
void TestCli::namesThatAreNotUtf8()
{
    QFETCH(QByteArray, script);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray &name : {QByteArray("/old-\xff.bk"), QByteArray("/cfg-\xe7\xe3o.bk")}) {
        const QByteArray content = testData("default.bk");
        const QByteArray path = folder + name;
        FILE *file = std::fopen(path.constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(content.constData(), 1, size_t(content.size()), file),
                 size_t(content.size()));
        std::fclose(file);
    }
    const Finished result = runShell(script, dir.path());
    // Qt cannot name these files to remove them with the folder.
    for (const QByteArray &name : {QByteArray("/old-\xff.bk"), QByteArray("/cfg-\xe7\xe3o.bk")})
        ::unlink((folder + name).constData());
    QVERIFY2(result.ended, "still running after 20 s");
    QVERIFY2(result.exitCode == exitCode, result.err.constData());
    if (!out.isEmpty())
        QVERIFY2(QString::fromUtf8(result.out).contains(out), result.out.constData());
    QCOMPARE(QString::fromUtf8(result.err), err);
}

// A file may hold a password no DTMF keypad can send: show shows it, write does not send it,
// and says why before the port is tried.
void TestCli::passwordTheBoardCannotTake()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray record = testData("default.record");
    record.replace(45, 4, "12a4");
    const QString file = dir.filePath(QStringLiteral("letter.bk"));
    configfile::write(file, record);

    const Finished shown = run({"show", file});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains("Senha DTMF: 12a4\n"), shown.out.constData());

    const Finished written = run({"write", file, kNoPort});
    QVERIFY2(written.ended, "still running after 20 s");
    QCOMPARE(written.exitCode, 1);
    QCOMPARE(QString::fromUtf8(written.err),
             QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!\n"));
}

void TestCli::boardsKeptFromRunToRun()
{
    QTemporaryDir home;
    QTemporaryDir pem;
    const QString ca = pem.filePath(QStringLiteral("ca.pem"));
    QFile(ca).open(QIODevice::WriteOnly);
    const auto colvetra = [&home](const QStringList &arguments) {
        QProcess process;
        startColvetra(process, arguments, home.path());
        return waitForColvetra(process, 20000);
    };
    Finished result = colvetra({"boards", "add", "Pico do Morro", "rfc2217s://Site.Example:3333",
                                "--ca", ca, "--note", "torre 2"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    // Another run lists it, its address in the canonical form.
    result = colvetra({"boards"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(
        QString::fromUtf8(result.out),
        QStringLiteral("Pico do Morro\trfc2217s://site.example:3333\t%1\t-\t-\ttorre 2\n").arg(ca));
    result = colvetra({"boards", "--json"});
    const QJsonArray boards = QJsonDocument::fromJson(result.out).array();
    QCOMPARE(boards.size(), 1);
    QCOMPARE(boards.at(0)["name"].toString(), QStringLiteral("Pico do Morro"));
    QCOMPARE(boards.at(0)["ca"].toString(), ca);

    // Refused: a name taken (letter case aside), a name that is a path, a file that is not there.
    result = colvetra({"boards", "add", "PICO DO MORRO", "COM3"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("Já existe uma repetidora chamada"), result.err.constData());
    result = colvetra({"boards", "add", "/dev/ttyUSB0", "COM3"});
    QCOMPARE(result.exitCode, 1);
    result = colvetra({"boards", "edit", "pico do morro", "--cert", pem.filePath("gone.pem")});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(pem.filePath("gone.pem").toUtf8()), result.err.constData());
    result = colvetra({"boards", "add", "Serra"});
    QCOMPARE(result.exitCode, 2);

    // The board's authority file gone: a read by the board's name names it, before any port.
    QVERIFY(QFile::remove(ca));
    result = colvetra({"read", "Pico do Morro"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(ca.toUtf8()) && result.err.contains("não existe"),
             result.err.constData());

    result = colvetra({"boards", "edit", "Pico do Morro", "--rename", "Morro", "--port", "COM9"});
    QCOMPARE(result.exitCode, 0);
    result = colvetra({"boards", "remove", "morro"});
    QCOMPARE(result.exitCode, 0);
    result = colvetra({"boards"});
    QCOMPARE(result.out, QByteArray());
    // The file is the user's alone.
    const QString file = home.filePath(QStringLiteral("config/colvetra/colvetra.ini"));
    QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
}

void TestCli::unreadableSettingsSurvive()
{
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("config/colvetra/colvetra.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const QByteArray newer = "[geral]\nformato=7\n[repetidoras]\n1\\nome=Serra\n"
                             "1\\porta=COM3\nsize=1\n";
    {
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(newer);
    }
    const auto colvetra = [&home](const QStringList &arguments) {
        QProcess process;
        startColvetra(process, arguments, home.path());
        return waitForColvetra(process, 20000);
    };
    Finished result = colvetra({"boards"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(file.toUtf8()) && result.err.contains("versão mais nova"),
             result.err.constData());
    result = colvetra({"boards", "add", "Mar", "COM4"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains("Nada foi gravado"), result.err.constData());
    // A port command warns, and goes on as if there were no list.
    result = colvetra({"read", "Serra"});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith("aviso: "), result.err.constData());
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), newer);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
