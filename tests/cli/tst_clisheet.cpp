// "colvetra sheet": from a ".bk" file to a PDF, CSV or HTML sheet with no display, the password
// masked unless --show-password; an output of no sheet's ending, or no -o, is a usage error; an
// output that is no regular file is refused and left as it was, as read -o refuses it.

#include "colvetraprocess.h"
#include "outputtarget.h"
#include "testdata.h"

#include <QTemporaryDir>
#include <QTest>

// Runs the colvetra program as a child process and judges its "sheet" command by exit code, output
// streams and the files it leaves. Every launch goes through run(), which hands the child the path
// of one temporary folder, m_home, shared by the whole class. Two tests make sheets from
// distinct.bk and look inside them, and two data-driven tests feed default.bk to commands that
// must be refused. Qt Test calls initTestCase() first, then the other slots, with each _data()
// function filling the table that its namesake fetches row by row.
class TestCliSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfWithoutDisplay();
    void csvAndHtml();
    void refusedEndings_data();
    void refusedEndings();
    void refusedTargets_data();
    void refusedTargets();

private:
    Finished run(const QStringList &arguments);
    // Lives as long as the test object, so sheets written by one test are still there when later
    // ones run; new tests need file names that don't clash.
    QTemporaryDir m_home;
};

void TestCliSheet::initTestCase()
{
    QVERIFY(m_home.isValid());
}

// Blocks until the child ends or the 30000 ms limit given to the wait is reached. Callers check
// ended to tell a child that finished from one that did not.
Finished TestCliSheet::run(const QStringList &arguments)
{
    QProcess process;
    startColvetra(process, arguments, m_home.path());
    return waitForColvetra(process, 30000);
}

void TestCliSheet::pdfWithoutDisplay()
{
    const QString out = m_home.filePath(QStringLiteral("folha.pdf"));
    const Finished made = run({QStringLiteral("sheet"), testDataPath(QStringLiteral("distinct.bk")),
                               QStringLiteral("-o"), out});
    QVERIFY(made.ended);
    QCOMPARE(made.exitCode, 0);
    // With -o the sheet goes to the file alone, so standard output must stay empty.
    QCOMPARE(made.out, QByteArray());
    QVERIFY(fileContent(out).startsWith("%PDF-"));
    QProcess text;
    // The page text is normally not readable in the raw PDF bytes, so pdftotext extracts it, with
    // "-" sending it to standard output. The tool must be installed: if it cannot start, the wait
    // below returns false and the test fails.
    text.start(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(sheet.contains(QStringLiteral("Funcionamento da Repetidora")), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("Bip 17")));
    // 9182 is the DTMF password in distinct.bk, the same value csvAndHtml() expects to see once
    // --show-password is given.
    QVERIFY(!sheet.contains(QStringLiteral("9182")));
    // A sheet that hides the password is an ordinary file.
    QVERIFY(QFile(out).permissions() & QFileDevice::ReadOther);
}

void TestCliSheet::csvAndHtml()
{
    // The capital ending is deliberate input: .CSV must be accepted just like .csv.
    const QString csv = m_home.filePath(QStringLiteral("folha.CSV"));
    const QString bk = testDataPath(QStringLiteral("distinct.bk"));
    Finished made = run({QStringLiteral("sheet"), bk, QStringLiteral("-o"), csv,
                         QStringLiteral("--show-password")});
    QCOMPARE(made.exitCode, 0);
    QVERIFY(fileContent(csv).startsWith("grupo,configuração,chave,valor\r\n"));
    QVERIFY(
        fileContent(csv).contains("Funcionamento da Repetidora,Senha DTMF,dtmf_password,9182\r\n"));
    // This sheet shows the password, so neither group nor others may read it. The mask keeps just
    // those two bits, and the comparison with an empty set requires both to be off.
    QCOMPARE(QFile(csv).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    const QString html = m_home.filePath(QStringLiteral("folha.html"));
    // Same backup without --show-password, so the value cell must hold **** instead of 9182.
    made = run({QStringLiteral("sheet"), bk, QStringLiteral("-o"), html});
    QCOMPARE(made.exitCode, 0);
    QVERIFY(fileContent(html).contains("\">Senha DTMF</td><td><b>****</b></td>"));
}

void TestCliSheet::refusedEndings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    const QString bk = testDataPath(QStringLiteral("default.bk"));
    QTest::newRow("no -o") << QStringList{QStringLiteral("sheet"), bk}
                           << QStringLiteral(
                                  "colvetra: sheet: falta -o FOLHA (.pdf, .csv ou .html)");
    QTest::newRow(".txt") << QStringList{QStringLiteral("sheet"), bk, QStringLiteral("-o"),
                                         QStringLiteral("folha.txt")}
                          << QStringLiteral("colvetra: sheet: a folha deve terminar em .pdf, .csv "
                                            "ou .html: folha.txt");
    QTest::newRow(".bk") << QStringList{QStringLiteral("sheet"), bk, QStringLiteral("-o"),
                                        QStringLiteral("folha.bk")}
                         << QStringLiteral("colvetra: sheet: a folha deve terminar em .pdf, .csv "
                                           "ou .html: folha.bk");
    // Here the command is show, not sheet: the option itself is valid but must be rejected for a
    // command that doesn't take it.
    QTest::newRow("--show-password elsewhere")
        << QStringList{QStringLiteral("show"), bk, QStringLiteral("--show-password")}
        << QStringLiteral("colvetra: a opção --show-password não vale para show");
}

void TestCliSheet::refusedEndings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Finished refused = run(arguments);
    QVERIFY(refused.ended);
    QCOMPARE(refused.exitCode, 2);
    // The added newline makes the expected text the whole first line of the error output, while
    // further lines may follow it.
    QVERIFY2(QString::fromUtf8(refused.err).startsWith(error + QLatin1Char('\n')),
             qPrintable(QString::fromUtf8(refused.err)));
    // The filters name just the two refused files, so sheets left in m_home by earlier tests don't
    // disturb the check.
    QCOMPARE(
        QDir(m_home.path()).entryList({QStringLiteral("folha.txt"), QStringLiteral("folha.bk")}),
        QStringList());
}

void TestCliSheet::refusedTargets_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"fifo", "folder", "socket", "device"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestCliSheet::refusedTargets()
{
    QFETCH(QString, kind);
    // A new folder for each row, because QFile::link() fails when the link name already exists and
    // every row uses folha.pdf.
    QTemporaryDir dir;
    const QString target = makeOutputTarget(kind, dir.path());
    QVERIFY(!target.isEmpty());
    // The sheet's ending through a link to the target, as a user's name would reach it.
    const QString named = dir.filePath(QStringLiteral("folha.pdf"));
    QVERIFY(QFile::link(target, named));
    // Taken before the run and compared again at the end, to show that the refused command did not
    // replace or alter the target behind the link.
    const QString before = nodeOf(target);
    const Finished refused =
        run({QStringLiteral("sheet"), testDataPath(QStringLiteral("default.bk")),
             QStringLiteral("-o"), named});
    QVERIFY(refused.ended);
    // A failed write exits with 1, unlike the usage errors in refusedEndings(), which exit with 2.
    QCOMPARE(refused.exitCode, 1);
    // The message must quote the link's name as typed, not the target's path. The error output is
    // raw bytes, so the name is encoded before the search.
    QVERIFY2(
        refused.err.contains("Não foi possível gravar o arquivo \"" + QFile::encodeName(named)),
        refused.err.constData());
    QCOMPARE(nodeOf(target), before);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class definition.
QTEST_MAIN(TestCliSheet)
#include "tst_clisheet.moc"
