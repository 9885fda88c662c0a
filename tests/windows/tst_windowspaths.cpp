// What Windows does to file names that Linux does not: device names valid in every folder
// ("NUL", "COM1.bk") and the device namespace ("\\.\COM1") reach a device, not a file, so a
// .bk file is never read from them nor saved over them; a disk file, accents in its name, is
// read and written as on Linux. Built and run only in the Windows build (under Wine).

#include "configfile.h"
#include "error.h"
#include "regularfile.h"
#include "safefile.h"
#include "testdata.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

namespace {

template <typename F> QString errorOf(F &&action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.text();
    }
    return QString();
}

} // namespace

class TestWindowsPaths : public QObject {
    Q_OBJECT
private slots:
    void devicesAreRefused_data();
    void devicesAreRefused();
    void diskFileWithAccents();
    void largeFileIsRefused();
};

void TestWindowsPaths::devicesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("NUL") << QStringLiteral("NUL");
    QTest::newRow("nul in a folder, any case") << QStringLiteral("C:\\Users\\nul");
    QTest::newRow("COM1.bk (still COM1)") << QStringLiteral("COM1.bk");
    QTest::newRow("com3 with a blank before the extension") << QStringLiteral("com3 .bk");
    QTest::newRow("CON:") << QStringLiteral("CON:");
    QTest::newRow("LPT1 with forward slashes") << QStringLiteral("C:/temp/LPT1.bk");
    QTest::newRow("device namespace") << QStringLiteral("\\\\.\\COM1");
}

void TestWindowsPaths::devicesAreRefused()
{
    QFETCH(QString, path);
    const QString read = errorOf([&] { configfile::read(path); });
    QVERIFY2(read.contains(QStringLiteral("é um dispositivo, não um arquivo comum")),
             qPrintable(read));
    const QString written = errorOf([&] { regularfile::checkWriteTarget(path); });
    QVERIFY2(written.contains(QStringLiteral("é um dispositivo, não um arquivo comum")),
             qPrintable(written));
}

void TestWindowsPaths::diskFileWithAccents()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("repetidora São João.bk"));
    const QByteArray record = testData(QStringLiteral("other.record"));
    QCOMPARE(errorOf([&] { configfile::write(path, record); }), QString());
    QCOMPARE(configfile::read(path), record);
    QCOMPARE(fileContent(path), testData(QStringLiteral("other.bk")));
    // Names that merely contain a device name are files like any other.
    for (const QString &name :
         {QStringLiteral("console.bk"), QStringLiteral("com10.bk"), QStringLiteral("nulo.bk")}) {
        const QString other = dir.filePath(name);
        QCOMPARE(errorOf([&] { configfile::write(other, record); }), QString());
        QCOMPARE(configfile::read(other), record);
    }
}

void TestWindowsPaths::largeFileIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grande.bk"));
    putFile(path, QByteArray(int(configfile::kReadLimit) + 1, ' '));
    const QString message = errorOf([&] { configfile::read(path); });
    QVERIFY2(message.startsWith(QStringLiteral("Não foi possível ler o arquivo")),
             qPrintable(message));
}

QTEST_GUILESS_MAIN(TestWindowsPaths)
#include "tst_windowspaths.moc"
