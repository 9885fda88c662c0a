// Where the settings, the history and the backups live: the user's folders, or, on Windows,
// a folder beside the program when a "portable" file stands there. Built for Windows too, where
// it runs under Wine.

#include "appfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace colvetra;

class TestAppFolders : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { appfolders::setProgramFolder(QString()); }
    void installed();
    void portableMarker();
    void portableNeedsTheMarker();
};

void TestAppFolders::installed()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    appfolders::setProgramFolder(program.path());
    QVERIFY(!appfolders::isPortable());
#ifdef Q_OS_WIN
    // %APPDATA%\colvetra\colvetra.ini, as Windows keeps a program's settings.
    const QString roaming = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY(!roaming.isEmpty());
    QCOMPARE(appfolders::settingsFile(), roaming + QStringLiteral("/colvetra/colvetra.ini"));
#else
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QCOMPARE(appfolders::settingsFile(), config + QStringLiteral("/colvetra/colvetra.ini"));
#endif
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QCOMPARE(appfolders::dataFolder(), data + QStringLiteral("/colvetra"));
    QCOMPARE(appfolders::backupFolder(), data + QStringLiteral("/colvetra/backups"));
}

void TestAppFolders::portableMarker()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    QFile marker(program.filePath(QStringLiteral("portable")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString beside = program.filePath(QStringLiteral("dados"));
    QCOMPARE(appfolders::portableFolder(program.path()), beside);

    appfolders::setProgramFolder(program.path());
#ifdef Q_OS_WIN
    // Everything moves beside the program.
    QVERIFY(appfolders::isPortable());
    QCOMPARE(appfolders::settingsFile(), beside + QStringLiteral("/colvetra.ini"));
    QCOMPARE(appfolders::dataFolder(), beside);
    QCOMPARE(appfolders::backupFolder(), beside + QStringLiteral("/backups"));
#else
    // Only Windows programs are portable: the marker changes nothing here.
    QVERIFY(!appfolders::isPortable());
    QVERIFY(!appfolders::settingsFile().startsWith(program.path()));
#endif
    // The marker is looked at again for another program folder.
    QTemporaryDir other;
    appfolders::setProgramFolder(other.path());
    QVERIFY(!appfolders::isPortable());
    QVERIFY(!appfolders::settingsFile().startsWith(program.path()));
}

void TestAppFolders::portableNeedsTheMarker()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    QCOMPARE(appfolders::portableFolder(program.path()), QString());
    // A folder named "portable" is no marker.
    QVERIFY(QDir(program.path()).mkdir(QStringLiteral("portable")));
    QCOMPARE(appfolders::portableFolder(program.path()), QString());
    QCOMPARE(appfolders::portableFolder(QString()), QString());
}

QTEST_GUILESS_MAIN(TestAppFolders)
#include "tst_appfolders.moc"
