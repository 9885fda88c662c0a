// "colvetra FILE.bk" opens the window with the file loaded: the window's public load, as
// main() calls it, fills the controls as the open dialog's file would, and a file it refuses
// shows in the error dialog and changes nothing.

#include "testdata.h"
#include "windowundertest.h"

#include <QFile>
#include <QTest>

class TestWindowFile : public QObject {
    Q_OBJECT
private slots:
    void loadsTheFile();
    void refusedFile_data();
    void refusedFile();
};

void TestWindowFile::loadsTheFile()
{
    WindowUnderTest test;
    const QByteArray wanted = testData(QStringLiteral("other.record"));
    QVERIFY(test.window().montarConfig() != wanted);

    test.window().loadGivenFile(testDataPath(QStringLiteral("other.bk")));
    QCOMPARE(test.dialogs.errors, QStringList());
    QCOMPARE(test.window().montarConfig(), std::optional<QByteArray>(wanted));
}

void TestWindowFile::refusedFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/colvetra-test/none.bk");
    QTest::newRow("file cut short") << testDataPath(QStringLiteral("cli/short.bk"));
    QTest::newRow("field that does not convert") << testDataPath(QStringLiteral("cli/badfield.bk"));
}

void TestWindowFile::refusedFile()
{
    QFETCH(QString, path);
    WindowUnderTest test;
    const std::optional<QByteArray> before = test.window().montarConfig();
    QVERIFY(before);

    test.window().loadGivenFile(path);
    QCOMPARE(test.dialogs.errors.size(), 1);
    QCOMPARE(test.window().montarConfig(), before);
}

QTEST_MAIN(TestWindowFile)
#include "tst_windowfile.moc"
