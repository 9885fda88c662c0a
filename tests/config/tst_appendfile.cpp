// The file a log grows in: nothing but a regular file is ever opened for writing, whatever
// its name turns into meanwhile, and the kernel's files are refused.

#include "appendfile.h"
#include "error.h"
#include "errorof.h"
#include "testdata.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace colvetra;

class TstAppendFile : public QObject {
    Q_OBJECT
private slots:
    void linkToAFileIsFollowed();
    void systemFilesRefused_data();
    void systemFilesRefused();
    void nameSwappedForAFifoIsNeverOpened();
};

// A symbolic link to a regular file is written through, as the file itself would be.
void TstAppendFile::linkToAFileIsFollowed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("console.log"));
    const QString link = dir.filePath(QStringLiteral("latest.log"));
    putFile(file, "before\n");
    QVERIFY(QFile::link(file, link));

    AppendFile log(link);
    log.open();
    log.append("after\n");
    log.close();
    QCOMPARE(fileContent(file), QByteArray("before\nafter\n"));
}

void TstAppendFile::systemFilesRefused_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("the process's name") << "/proc/self/comm";
    QTest::newRow("the kernel's version") << "/proc/version";
    QTest::newRow("a new name in /proc") << "/proc/self/console.log";
}

// They pass for regular files; writing the first would rename this very process.
void TstAppendFile::systemFilesRefused()
{
    QFETCH(QString, path);

    const QByteArray before = fileContent(QStringLiteral("/proc/self/comm"));
    const QString message =
        QStringLiteral("Não foi possível gravar o arquivo \"%1\": é um arquivo do sistema (como "
                       "os de /proc e /sys), não um arquivo comum. Nada foi gravado; escolha um "
                       "arquivo comum ou um nome novo.")
            .arg(path);
    AppendFile log(path);
    QCOMPARE(errorOf([&] { log.check(); }), message);
    QCOMPARE(errorOf([&] { log.open(); }), message);
    QVERIFY(!log.isOpen());
    QCOMPARE(fileContent(QStringLiteral("/proc/self/comm")), before);
}

// The name flips, as fast as a thread can, between links to a regular file and to a FIFO
// someone reads: a FIFO stands for a serial device here, whose mere opening restarts a board.
// A writer that ever opened the FIFO leaves its reader a hang-up.
void TstAppendFile::nameSwappedForAFifoIsNeverOpened()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray fifo = folder + "/device";
    const QByteArray plain = folder + "/plain.log";
    const QByteArray name = folder + "/console.log";
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    putFile(QFile::decodeName(plain), QByteArray());
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    QCOMPARE(::symlink(plain.constData(), name.constData()), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QByteArray spare = folder + "/spare";
        for (int i = 0; !stop; ++i) {
            ::unlink(spare.constData());
            if (::symlink(i % 2 ? fifo.constData() : plain.constData(), spare.constData()) != 0 ||
                ::rename(spare.constData(), name.constData()) != 0)
                return;
        }
    });
    int opened = 0;
    for (int i = 0; i < 4000; ++i) {
        AppendFile log(QFile::decodeName(name));
        try {
            log.open();
            ++opened;
        } catch (const Error &) {
        }
    }
    stop = true;
    swapper.join();

    pollfd watch{reader, POLLIN, 0};
    QCOMPARE(::poll(&watch, 1, 0) >= 0, true);
    ::close(reader);
    QVERIFY2(!(watch.revents & POLLHUP), "the FIFO was opened for writing");
    QVERIFY2(opened > 0, "the regular file was never opened: the test proved nothing");
}

QTEST_GUILESS_MAIN(TstAppendFile)
#include "tst_appendfile.moc"
