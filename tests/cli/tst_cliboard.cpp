// The colvetra commands against the board simulator on a pseudo-terminal, in real time:
// read prints and saves the board's record, write leaves the board holding the file's record,
// a board that stays silent or never acknowledges makes both fail, and console copies the
// boot lines until Ctrl+C. Reads and failing boards run the test build's program on a quarter
// of the board's timings; the write runs colvetra itself on the board's own, as the proof that
// they work on a serial port.

#include "boardsim.h"
#include "colvetraprocess.h"
#include "configfile.h"
#include "quickboard.h"
#include "record.h"
#include "testdata.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvetra;

namespace {

// The commands on a quarter of the board's timings.
const QString kQuickProgram = QStringLiteral(COLVETRA_QUICK_PROGRAM);

// Readable and writable by its owner only: the board's record holds the DTMF password.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    return (permissions & others) == 0 && (permissions & QFile::ReadOwner) &&
           (permissions & QFile::WriteOwner);
}

QString describe(const Finished &result)
{
    return QStringLiteral("ended %1, exit %2\nout: %3\nerr: %4")
        .arg(result.ended)
        .arg(result.exitCode)
        .arg(QString::fromUtf8(result.out), QString::fromUtf8(result.err));
}

// Where QSerialPort keeps the lock of this device: the first of its lock folders that can be
// read and that holds the file or takes one.
QString lockFileOf(const QString &device)
{
    QString name = device.mid(device.startsWith(QLatin1String("/dev/")) ? 5 : 0);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                               "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        const QFileInfo info{QString::fromLatin1(folder)};
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

// "colvetra history PORT" in the data folder given: each entry's kind and outcome, newest
// first ("gravação conferida").
QStringList historyOf(const QString &port, const QString &dataHome)
{
    QProcess process;
    startColvetra(process, {QStringLiteral("history"), port}, dataHome);
    const Finished result = waitForColvetra(process, 15000);
    if (!result.ended || result.exitCode != 0)
        return {QStringLiteral("failed: ") + describe(result)};
    QStringList entries;
    for (const QString &line : QString::fromUtf8(result.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        entries << (fields.size() == 6 ? fields.at(2) + ' ' + fields.at(3) : line);
    }
    return entries;
}

Finished runColvetra(const QStringList &arguments, const QString &dataHome)
{
    QProcess process;
    startColvetra(process, arguments, dataHome);
    return waitForColvetra(process, 15000);
}

} // namespace

class TestCliBoard : public QObject {
    Q_OBJECT
private slots:
    void readPrintsAndSaves();
    void readByBoardName();
    void writeLeavesTheFilesRecord();
    void boardThatFails_data();
    void boardThatFails();
    void diffWithTheBoard_data();
    void diffWithTheBoard();
    void diffWithAFileThatFails();
    void consoleCopiesBootLines_data();
    void consoleCopiesBootLines();
    void consoleLogThatCannotGrow();
    void consoleTimestamps();
    void consoleEndsWhenThePortIsLost();
    void consoleReconnects();
    void consoleEndsWhileOutputIsBlocked_data();
    void consoleEndsWhileOutputIsBlocked();
    void lockDatedInTheFutureIsToldInPortuguese();
    void outputToAFullDisk_data();
    void outputToAFullDisk();
    void readSavesUnderTheBytesGiven();
};

void TestCliBoard::readPrintsAndSaves()
{
    const QByteArray record = testData(QStringLiteral("other.record"));
    BoardSimOptions options;
    options.record = record;
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString saved = home.filePath(QStringLiteral("board.bk"));

    QProcess process;
    startColvetra(process, {QStringLiteral("read"), sim.devicePath(), QStringLiteral("-o"), saved},
                  home.path(), kQuickProgram);
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(result.err, QByteArray());

    // The settings as show prints them: the board's own, not the default ones.
    const QStringList lines =
        QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), record::kFieldCount);
    QVERIFY(lines.contains(QStringLiteral("Indicativo: PY0XYZ")));
    QVERIFY(lines.contains(QStringLiteral("Rab: 75")));
    // The file holds the board's record as the window saves it, for the user alone.
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), configfile::encode(record) + "\r\n");
    QVERIFY(ownerOnly(saved));
    // The read is the port's history's one entry.
    QCOMPARE(historyOf(sim.devicePath(), home.path()), QStringList{"leitura lida"});
    // A read restarts the board and sends it nothing.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000); // it polls for the close
}

void TestCliBoard::readByBoardName()
{
    // A board kept with "boards add" in one run is read by its name in the next.
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QProcess add;
    startColvetra(add,
                  {QStringLiteral("boards"), QStringLiteral("add"), QStringLiteral("Bancada"),
                   sim.devicePath()},
                  home.path(), kQuickProgram);
    Finished result = waitForColvetra(add, 15000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));

    QProcess read;
    startColvetra(read, {QStringLiteral("read"), QStringLiteral("bancada")}, home.path(),
                  kQuickProgram);
    result = waitForColvetra(read, 15000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QVERIFY(result.out.contains("Indicativo: PY0XYZ"));
    QCOMPARE(sim.log().opens, 1);
    // The read is the board's, under its name, whatever its port: not the port's.
    QCOMPARE(historyOf(QStringLiteral("Bancada"), home.path()), QStringList{"leitura lida"});
    QCOMPARE(historyOf(sim.devicePath(), home.path()), QStringList());
}

void TestCliBoard::writeLeavesTheFilesRecord()
{
    const QByteArray before = testData(QStringLiteral("default.record"));
    const QByteArray wanted = testData(QStringLiteral("other.record"));
    QVERIFY(before != wanted);
    BoardSimOptions options;
    options.record = before;
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QProcess process;
    startColvetra(
        process,
        {QStringLiteral("write"), testDataPath(QStringLiteral("other.bk")), sim.devicePath()},
        home.path());
    const Finished result = waitForColvetra(process, 30000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QVERIFY2(result.out.startsWith("Novas configurações gravadas!"), result.out.constData());
    // What the write changed on the board, as the window's success message says it.
    QCOMPARE(QString::fromUtf8(result.out).section(QLatin1Char('\n'), 1, 1),
             QStringLiteral("4 configurações mudaram: Ativar Identificação Desativado → Ativado, "
                            "Reproduzir no Link (Identificação) Desativado → Ativado, Indicativo "
                            "(vazio) → PY0XYZ, Rab 500 → 75."));
    QCOMPARE(result.err, QByteArray());

    QCOMPARE(sim.storedRecord(), wanted);
    QCOMPARE(sim.log().records, QList<QByteArray>{wanted});
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000); // it polls for the close
    // The port's history in the user's data folder: the record sent, checked, and the backup of
    // what the board had before.
    const QString port = sim.devicePath();
    QCOMPARE(historyOf(port, home.path()),
             (QStringList{"gravação conferida", "antes da gravação guardada"}));
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("colvetra/backups"))));
    // show and diff take an entry as they take a file: "PORT@N", 1 the newest.
    Finished shown = runColvetra({QStringLiteral("show"), port + "@2"}, home.path());
    QVERIFY2(shown.ended && shown.exitCode == 0, qPrintable(describe(shown)));
    Finished file = runColvetra({QStringLiteral("show"), testDataPath("default.bk")}, home.path());
    QCOMPARE(shown.out, file.out);
    const Finished diff =
        runColvetra({QStringLiteral("diff"), port + "@2", port + "@1"}, home.path());
    const Finished files =
        runColvetra({QStringLiteral("diff"), testDataPath("default.bk"), testDataPath("other.bk")},
                    home.path());
    QVERIFY2(diff.ended && diff.exitCode == 1, qPrintable(describe(diff)));
    QCOMPARE(diff.out, files.out);
    const Finished missing = runColvetra({QStringLiteral("show"), port + "@3"}, home.path());
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("tem 2 entradas"), missing.err.constData());
}

void TestCliBoard::boardThatFails_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("silent"); // no boot lines after the restart, no answer to "["
    QTest::addColumn<int>("exitCode");

    QTest::newRow("read, silent board") << "read" << true << 1;
    QTest::newRow("write, silent board") << "write" << true << 1;
    QTest::newRow("write, board that never acknowledges") << "write" << false << 1;
    // diff answers as diff(1) does: 2 when it could not compare.
    QTest::newRow("diff, silent board") << "diff" << true << 2;
}

void TestCliBoard::boardThatFails()
{
    QFETCH(QString, command);
    QFETCH(bool, silent);
    QFETCH(int, exitCode);

    const QByteArray before = testData(QStringLiteral("default.record"));
    BoardSimOptions options;
    options.record = before;
    options.answers = false;
    if (silent)
        options.bootDelayMs = 10 * 60 * 1000; // its boot lines never come
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QStringList arguments{command};
    if (command != QLatin1String("read"))
        arguments << testDataPath(QStringLiteral("other.bk"));
    arguments << sim.devicePath();
    QProcess process;
    startColvetra(process, arguments, home.path(), kQuickProgram);
    const Finished result = waitForColvetra(process, 30000);
    QVERIFY2(result.ended && result.exitCode == exitCode, qPrintable(describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.out, QByteArray());
    // The message names the port, so the user knows where to look.
    QVERIFY2(QString::fromUtf8(result.err).contains(sim.devicePath()), result.err.constData());
    QCOMPARE(sim.storedRecord(), before);
    QVERIFY(sim.log().records.isEmpty());
    // Nothing was read or sent: only a board that showed its record leaves its backup.
    QCOMPARE(historyOf(sim.devicePath(), home.path()),
             silent ? QStringList() : QStringList{"antes da gravação guardada"});
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000); // it polls for the close
}

// diff reads the board on a port (either operand) and sets it against a file, as diff(1)
// answers: 0 equal, 1 different; nothing is written to the board.
void TestCliBoard::diffWithTheBoard_data()
{
    QTest::addColumn<QString>("board");         // the record the board holds
    QTest::addColumn<QStringList>("arguments"); // "PORT" stands for the board's port
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");

    const QString def = testDataPath(QStringLiteral("default.bk"));
    const QString other = testDataPath(QStringLiteral("other.bk"));
    const QByteArray changes = "Ativar Identificação: não → sim\n"
                               "Reproduzir no Link (Identificação): não → sim\n"
                               "Indicativo:  → PY0XYZ\n"
                               "Rab: 500 → 75\n";
    QTest::newRow("file and board alike")
        << "other.record" << QStringList{"diff", other, "PORT"} << 0 << QByteArray();
    QTest::newRow("file, then board")
        << "other.record" << QStringList{"diff", def, "PORT"} << 1 << changes;
    QTest::newRow("board, then file")
        << "default.record" << QStringList{"diff", "PORT", other} << 1 << changes;
    QTest::newRow("alike, --json") << "default.record" << QStringList{"diff", "--json", "PORT", def}
                                   << 0 << QByteArray("[]\n");
    QTest::newRow("--json")
        << "other.record" << QStringList{"diff", def, "PORT", "--json"} << 1
        << QByteArray("[\n"
                      "  {\"key\": \"beacon\", \"label\": \"Ativar Identificação\", \"a\": false, "
                      "\"b\": true},\n"
                      "  {\"key\": \"beacon_on_link\", \"label\": \"Reproduzir no Link "
                      "(Identificação)\", \"a\": false, \"b\": true},\n"
                      "  {\"key\": \"callsign\", \"label\": \"Indicativo\", \"a\": \"\", \"b\": "
                      "\"PY0XYZ\"},\n"
                      "  {\"key\": \"rab\", \"label\": \"Rab\", \"a\": 500, \"b\": 75}\n"
                      "]\n");
}

void TestCliBoard::diffWithTheBoard()
{
    QFETCH(QString, board);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);

    BoardSimOptions options;
    options.record = testData(board);
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), sim.devicePath());

    QProcess process;
    startColvetra(process, arguments, home.path(), kQuickProgram);
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == exitCode, qPrintable(describe(result)));
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, QByteArray());
    // The board was read (restarted once) and sent nothing.
    QCOMPARE(sim.log().opens, 1);
    QCOMPARE(sim.log().bytes, QByteArray());
    QCOMPARE(sim.storedRecord(), testData(board));
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 1000); // it polls for the close
}

// A file that cannot serve leaves the board alone: it is not even restarted.
void TestCliBoard::diffWithAFileThatFails()
{
    BoardSim sim(quickBoard());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString missing = home.filePath(QStringLiteral("none.bk"));

    QProcess process;
    startColvetra(process, {QStringLiteral("diff"), sim.devicePath(), missing}, home.path(),
                  kQuickProgram);
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == 2, qPrintable(describe(result)));
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(QString::fromUtf8(result.err).contains(missing), result.err.constData());
    QCOMPARE(sim.log().opens, 0);
}

void TestCliBoard::consoleCopiesBootLines_data()
{
    QTest::addColumn<QByteArray>("earlier"); // what the log held before ("" = no log yet)
    QTest::addColumn<int>("mode");           // the log's mode before; -1 = no log yet

    QTest::newRow("new log") << QByteArray() << -1;
    QTest::newRow("existing log of mode 0644") << QByteArray("notes of the last visit\n") << 0644;
}

void TestCliBoard::consoleCopiesBootLines()
{
    QFETCH(QByteArray, earlier);
    QFETCH(int, mode);

    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString log = home.filePath(QStringLiteral("console.log"));
    if (mode >= 0) {
        putFile(log, earlier);
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), mode_t(mode)), 0);
    }
    const QByteArray boot = sim.bootOutput();
    QVERIFY(boot.contains(sim.storedRecord()));

    QProcess process;
    startColvetra(process,
                  {QStringLiteral("console"), sim.devicePath(), QStringLiteral("--log"), log},
                  home.path());
    QByteArray out;
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { out += process.readAllStandardOutput(); });
    QTRY_VERIFY_WITH_TIMEOUT(out.contains(boot), 10000);
    QVERIFY(process.state() == QProcess::Running);

    // Ctrl+C ends it normally, with the port closed.
    ::kill(pid_t(process.processId()), SIGINT);
    const Finished result = waitForColvetra(process, 10000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.err, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 2000);
    QCOMPARE(sim.log().opens, 1);

    // The log holds the same bytes after what it held; a new one is for the user alone, an
    // existing one keeps the mode its owner gave it.
    QCOMPARE(fileContent(log), earlier + out + result.out);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(log).constData(), &st), 0);
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(mode >= 0 ? mode : 0600, 8));
}

// --timestamps: every line on standard output and in the log starts with the time its first
// byte was read; without the stamps the output is the board's.
void TestCliBoard::consoleTimestamps()
{
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString log = home.filePath(QStringLiteral("console.log"));
    const QByteArray boot = sim.bootOutput();
    QProcess process;
    startColvetra(process,
                  {QStringLiteral("console"), sim.devicePath(), QStringLiteral("--timestamps"),
                   QStringLiteral("--log"), log},
                  home.path());
    QByteArray out;
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { out += process.readAllStandardOutput(); });
    // The text without its stamps; a line that has none is kept in unstampedLine.
    QByteArray unstampedLine;
    const auto unstamped = [&](const QByteArray &text) {
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        QByteArray plain;
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                plain += '\n';
            const QByteArray &line = lines.at(i);
            if (line.isEmpty())
                continue; // after the last break: nothing of the next line yet
            if (stamp.match(QString::fromLatin1(line)).hasMatch())
                plain += line.mid(13);
            else
                unstampedLine = line;
        }
        return plain;
    };
    QTRY_VERIFY_WITH_TIMEOUT(unstamped(out).contains(boot), 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    const Finished result = waitForColvetra(process, 10000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    out += result.out;
    QVERIFY(unstamped(out).startsWith(boot));
    QCOMPARE(unstampedLine, QByteArray());
    QCOMPARE(fileContent(log), out);
}

// A log the system will not let grow (here a file size limit of 512 bytes, which the log has
// reached already) ends the console with the cause in Portuguese, as the system's number names
// it. The limit leaves room for the port's lock file.
void TestCliBoard::consoleLogThatCannotGrow()
{
    BoardSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString log = home.filePath(QStringLiteral("console.log"));
    const QByteArray earlier(512, 'x');
    putFile(log, earlier);

    // The signal the limit raises is ignored, so the write fails with EFBIG instead.
    QProcess process;
    process.setProcessEnvironment(commandEnvironment(home.path()));
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$@\""),
                   QStringLiteral("sh"), QStringLiteral(COLVETRA_PROGRAM),
                   QStringLiteral("console"), sim.devicePath(), QStringLiteral("--log"), log});
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == 1, qPrintable(describe(result)));
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("Não foi possível gravar o arquivo \"%1\": o arquivo passaria do "
                            "tamanho máximo permitido.\n")
                 .arg(log));
    QCOMPARE(fileContent(log), earlier);
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 2000);
}

void TestCliBoard::consoleEndsWhenThePortIsLost()
{
    BoardSimOptions options;
    options.hangUpAfter = 20; // the adapter is unplugged in the middle of the boot lines
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QProcess process;
    startColvetra(process, {QStringLiteral("console"), sim.devicePath()}, home.path());
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == 1, qPrintable(describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QVERIFY(sim.hasHungUp());
    QVERIFY(!result.err.isEmpty());
    // What came before the loss was shown.
    QCOMPARE(result.out, sim.bootOutput().left(20));
}

// With --reconnect, the adapter unplugged in the middle of the boot lines and plugged back
// (a new board behind a link the test points at it): the console waits, goes on with the new
// board's output and ends on Ctrl+C with 0. The notices go to standard error; standard output
// and the log hold only what the boards sent.
void TestCliBoard::consoleReconnects()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString adapter = home.filePath(QStringLiteral("adaptador"));
    const QString log = home.filePath(QStringLiteral("console.log"));
    BoardSimOptions first;
    first.hangUpAfter = 20;
    BoardSim unplugged(first);
    QVERIFY2(unplugged.start(), qPrintable(unplugged.errorString()));
    QVERIFY(QFile::link(unplugged.devicePath(), adapter));

    QProcess process;
    startColvetra(process,
                  {QStringLiteral("console"), adapter, QStringLiteral("--reconnect"),
                   QStringLiteral("--log"), log},
                  home.path());
    QByteArray out;
    QByteArray err;
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { out += process.readAllStandardOutput(); });
    connect(&process, &QProcess::readyReadStandardError, this,
            [&] { err += process.readAllStandardError(); });
    const QByteArray lost =
        QStringLiteral("--- porta %1 desconectada; aguardando... ---\n").arg(adapter).toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(unplugged.hasHungUp(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(err, lost, 5000);
    QTest::qWait(1500); // tries while the device is away end nothing
    QVERIFY(process.state() == QProcess::Running);

    BoardSim back;
    QVERIFY2(back.start(), qPrintable(back.errorString()));
    QVERIFY(QFile::remove(adapter));
    QVERIFY(QFile::link(back.devicePath(), adapter));
    const QByteArray shown = unplugged.bootOutput().left(20) + back.bootOutput();
    QTRY_COMPARE_WITH_TIMEOUT(out, shown, 10000);
    QCOMPARE(back.log().opens, 1);

    ::kill(pid_t(process.processId()), SIGINT);
    const Finished result = waitForColvetra(process, 10000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(out + result.out, shown);
    QCOMPARE(err + result.err, lost + "--- reconectado ---\n");
    QCOMPARE(fileContent(log), shown);
}

void TestCliBoard::consoleEndsWhileOutputIsBlocked_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCliBoard::consoleEndsWhileOutputIsBlocked()
{
    QFETCH(int, signal);

    BoardSimOptions options;
    options.noiseBytes = 1024 * 1024; // far more than a pipe holds
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    // Standard output is a pipe whose reader never reads, as a pager the user stopped.
    const QByteArray fifo = QFile::encodeName(home.filePath(QStringLiteral("pager")));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    QVERIFY(capacity > 0);
    const auto queued = [reader] {
        int bytes = 0;
        return ::ioctl(reader, FIONREAD, &bytes) == 0 ? bytes : -1;
    };

    QProcess process;
    process.setStandardOutputFile(QFile::decodeName(fifo));
    startColvetra(process, {QStringLiteral("console"), sim.devicePath()}, home.path());
    // The pipe fills and stays as it is, with the board still sending: the program is stuck
    // on its output.
    QTRY_VERIFY_WITH_TIMEOUT(queued() >= capacity / 2, 15000);
    for (int before = -1; queued() != before;) {
        before = queued();
        QTest::qWait(300);
    }
    QVERIFY(process.state() == QProcess::Running);

    ::kill(pid_t(process.processId()), signal);
    const Finished result = waitForColvetra(process, 10000);
    ::close(reader);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(result.status, QProcess::NormalExit);
    QCOMPARE(result.err, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(!sim.isPortOpen(), 2000);
}

void TestCliBoard::lockDatedInTheFutureIsToldInPortuguese()
{
    BoardSimOptions options;
    options.record = testData(QStringLiteral("other.record"));
    BoardSim sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    // A lock of the port left behind with a date after now, as after the clock was set back.
    const QString lock = lockFileOf(sim.devicePath());
    QVERIFY(!lock.isEmpty());
    {
        QFile file(lock);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(lock));
        QVERIFY(file.write("999999\ncolvetra\n\n") > 0 && file.flush()); // before the date
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(1),
                                 QFileDevice::FileModificationTime));
    }

    QProcess process;
    startColvetra(process, {QStringLiteral("read"), sim.devicePath()}, home.path());
    const Finished result = waitForColvetra(process, 15000);
    QFile::remove(lock);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));
    // Qt's English line, said in Portuguese.
    QCOMPARE(QString::fromUtf8(result.err),
             QStringLiteral("Aviso: a trava da porta (%1) tinha data no futuro e foi tratada como "
                            "abandonada. Confira o relógio deste computador.\n")
                 .arg(lock));
}

void TestCliBoard::outputToAFullDisk_data()
{
    QTest::addColumn<QString>("command");

    QTest::newRow("read") << "read";
    QTest::newRow("console") << "console";
}

// Standard output on a full disk fails the command, which says so: the console ends by itself
// once the board's first bytes cannot be written.
void TestCliBoard::outputToAFullDisk()
{
    QFETCH(QString, command);

    BoardSim sim(quickBoard(BoardSimOptions()));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    startColvetra(process, {command, sim.devicePath()}, home.path(), kQuickProgram);
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended, qPrintable(describe(result)));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.endsWith("colvetra: não foi possível escrever na saída padrão: o disco "
                                 "está cheio (não há espaço livre para gravar).\n"),
             qPrintable(describe(result)));
}

// A name that is no UTF-8 (Latin-1 "ção", as old systems wrote them) is the file's name, byte
// for byte: the settings and their password go nowhere else.
void TestCliBoard::readSavesUnderTheBytesGiven()
{
    const QByteArray record = testData(QStringLiteral("other.record"));
    BoardSimOptions options;
    options.record = record;
    BoardSim sim(quickBoard(options));
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QProcess process;
    QProcessEnvironment env = commandEnvironment(home.path());
    env.insert(QStringLiteral("COLVETRA"), kQuickProgram);
    env.insert(QStringLiteral("PORT"), sim.devicePath());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$COLVETRA\" read \"$PORT\" -o \"$(printf "
                                              "'cfg-\\347\\343o.bk')\"")});
    const Finished result = waitForColvetra(process, 15000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(describe(result)));

    // One file, under the very bytes given, for the user alone. (Qt lists no such name.)
    const QByteArray folder = QFile::encodeName(home.path());
    QList<QByteArray> saved;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (QByteArray(entry->d_name).startsWith("cfg-"))
                saved << QByteArray(entry->d_name);
        }
        ::closedir(dir);
    }
    const QByteArray name = folder + "/cfg-\xe7\xe3o.bk";
    const auto removed = qScopeGuard([&name] { ::unlink(name.constData()); });
    QCOMPARE(saved, QList<QByteArray>{"cfg-\xe7\xe3o.bk"});
    struct stat st {};
    QVERIFY2(::stat(name.constData(), &st) == 0, "not saved under the bytes given");
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QByteArray content(256, '\0');
    const ssize_t size = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    QVERIFY(size > 0);
    content.truncate(qsizetype(size));
    QCOMPARE(content, configfile::encode(record) + "\r\n");
}

QTEST_GUILESS_MAIN(TestCliBoard)
#include "tst_cliboard.moc"
