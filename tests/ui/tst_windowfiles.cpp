// Loading and saving ".bk" files from the window when the file system or the file is hostile:
// a save that fails shows its cause and no success, the old file untouched; a file that is
// not a configuration (a FIFO, a device, a folder, something too large) is refused before the
// console or any control changes, and a FIFO does not hang the window; a save to something
// that is no regular file (a FIFO, socket or device) is refused and leaves it as it was.

#include "boardlink.h"
#include "configfile.h"
#include "console.h"
#include "consolebuffer.h"
#include "nofilegrowth.h"
#include "outputtarget.h"
#include "refusedfile.h"
#include "testdata.h"
#include "windowundertest.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestWindowFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failedSaveShowsNoSuccess();
    void saveRefusesWhatIsNoFile_data();
    void saveRefusesWhatIsNoFile();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void largestAcceptedFileLoads();

private:
    QTemporaryDir m_dir;
};

void TestWindowFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestWindowFiles::failedSaveShowsNoSuccess()
{
    const QString path = m_dir.filePath(QStringLiteral("limited.bk"));
    const QByteArray old = testData(QStringLiteral("other.bk"));
    putFile(path, old);

    WindowUnderTest t;
    t.dialogs.fileNames << path;
    {
        const NoFileGrowth limit;
        t.window().btSalvarConfigArquivoClick();
    }
    QVERIFY(t.dialogs.messages.isEmpty());
    QCOMPARE(t.dialogs.errors.size(), 1);
    QVERIFY2(t.dialogs.errors[0].startsWith(
                 QStringLiteral("Não foi possível gravar o arquivo \"%1\": o arquivo passaria do "
                                "tamanho máximo permitido. O arquivo que já existia não foi "
                                "alterado.")
                     .arg(path)),
             qPrintable(t.dialogs.errors[0]));
    QCOMPARE(fileContent(path), old);

    // The same save with room succeeds, so it was the limit that stopped it.
    t.dialogs.fileNames << path;
    t.window().btSalvarConfigArquivoClick();
    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(fileContent(path), testData(QStringLiteral("default.bk")));
}

void TestWindowFiles::saveRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    for (const auto &[kind, cause] : refusedKinds()) {
        if (kind != QLatin1String("folder")) // a file dialog never names a folder to save to
            QTest::newRow(qPrintable(kind)) << kind << cause;
    }
}

// "Salvar em Arquivo" and the console's "Salvar Console..." both go through the one check.
void TestWindowFiles::saveRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    const OutputTarget output(kind);
    QVERIFY2(!output.path.isEmpty(), qPrintable(kind));
    const QString &target = output.path;
    const QString &before = output.before;
    const QString refusal = refusalText(target, cause);

    WindowUnderTest t;
    t.dialogs.fileNames << target;
    t.window().btSalvarConfigArquivoClick();
    QVERIFY(t.dialogs.messages.isEmpty());
    QCOMPARE(t.dialogs.errors.size(), 1);
    QVERIFY2(t.dialogs.errors[0].startsWith(refusal), qPrintable(t.dialogs.errors[0]));
    QCOMPARE(nodeOf(target), before);

    t.window().link()->console()->append("boot output\r\n");
    t.dialogs.fileNames << target;
    t.find<colvetra::Console>("console")->saveToFile();
    QCOMPARE(t.dialogs.messages, QStringList{refusal});
    QCOMPARE(nodeOf(target), before);
}

void TestWindowFiles::refusedFileChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "é um pipe (FIFO), não um arquivo comum";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "é um dispositivo, não um arquivo comum";
    QTest::newRow("folder") << "folder"
                            << "é uma pasta, não um arquivo";
    QTest::newRow("one byte over 64 KiB")
        << "big"
        << "passa de 64 KiB, grande demais para uma configuração (um arquivo de "
           "configuração tem 78 bytes)";
    QTest::newRow("a field that does not convert") << "badfield"
                                                   << "G5";
}

void TestWindowFiles::refusedFileChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    QString path = m_dir.filePath(kind);
    if (kind == QLatin1String("badfield"))
        putFile(path, testData(QStringLiteral("other.record")).replace(12, 2, "G5").toBase64());
    else
        makeRefusedFile(kind, &path);

    WindowUnderTest t;
    t.window().link()->console()->append("boot output\r\n");
    const QByteArray before = t.window().montarConfig().value();
    t.dialogs.fileNames << path;
    t.window().btAbrirConfigSalvaClick();

    QCOMPARE(t.dialogs.errors.size(), 1);
    if (kind != QLatin1String("badfield")) {
        QVERIFY2(t.dialogs.errors[0].startsWith(
                     QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(path, cause)),
                 qPrintable(t.dialogs.errors[0]));
    } else {
        QVERIFY2(t.dialogs.errors[0].contains(cause), qPrintable(t.dialogs.errors[0]));
    }
    QCOMPARE(t.window().link()->console()->text(), QStringLiteral("boot output\r\n"));
    QCOMPARE(t.window().montarConfig().value(), before);
}

// The largest file the window takes: a configuration followed by blanks up to the limit.
void TestWindowFiles::largestAcceptedFileLoads()
{
    const QString path = m_dir.filePath(QStringLiteral("largest.bk"));
    const QByteArray record = testData(QStringLiteral("other.record"));
    // Decoded, all of it shows in the console: 48 KiB of lines after the record.
    QByteArray text = record;
    while (text.size() < 49152 - 72)
        text += "\r\n" + QByteArray(70, 'x');
    const QByteArray encoded = text.toBase64();
    putFile(path,
            encoded + QByteArray(int(colvetra::configfile::kReadLimit) - encoded.size(), ' '));
    QCOMPARE(QFileInfo(path).size(), colvetra::configfile::kReadLimit);

    WindowUnderTest t;
    t.dialogs.fileNames << path;
    t.window().menuCarregarArquivoClick();
    QVERIFY(t.dialogs.errors.isEmpty());
    QCOMPARE(t.window().montarConfig().value(), record);
    QCOMPARE(t.window().link()->console()->text(),
             QStringLiteral("Novas Configs Carregadas de Arq:\r\n") + QString::fromLatin1(text) +
                 QStringLiteral("\r\n"));
}

QTEST_MAIN(TestWindowFiles)
#include "tst_windowfiles.moc"
