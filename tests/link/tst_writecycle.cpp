/*
 * Writes the record made from the settings to a fake board and checks the bytes sent, the backup
 * kept and the one outcome reported. A full write opens the port, resets the board, saves the
 * record it shows, sends "[" and, once acknowledged, the new record. It then restarts the board,
 * closes the port and opens it again to compare what the board now prints with what was sent.
 * Three timers carry this in order, "gravarConf", "disconnect" and "verify", and the tests fire
 * them by hand. The port's history and the backups are the same folder, so a test may look at
 * either.
 */
#include "configfile.h"
#include "consolebuffer.h"
#include "linkharness.h"
#include "testdata.h"
#include "writecycle.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace colvetra;

namespace {

const QString kDevice = QStringLiteral("ttyUSB3");
const QString kNoAnswer = QStringLiteral("failed:Sem comunicação na porta ttyUSB3");
// The pulse as calls on the port, starting from both lines low. A full write has three: after the
// first open, at the close and after the second open. The one at the close has no kLowered before
// it, because the pulse before it left both lines low.
const QStringList kReset{"dtr1", "rts1", "dtr0", "rts0"};
const QStringList kLowered{"dtr0", "rts0"}; // after each open, before its pulse
// The beginning of the message; the reason why the backup failed follows it directly, so tests
// append the reason to this string.
const QString kNoBackup = QStringLiteral("refused:Nada foi gravado na placa: não foi possível "
                                         "guardar uma cópia de segurança da configuração que "
                                         "ela tem.\n\n");

// Differs from the other record in the four settings listed in kChanged; TOT is 180 in both. Tests
// below quote these values, so a change to either data file changes the messages they expect.
QByteArray oldRecord()
{
    return testData(QStringLiteral("default.record"));
}

QByteArray newRecord()
{
    return testData(QStringLiteral("other.record"));
}

// What the success message says a write of the other record over the default one changed.
const QString kChanged = QStringLiteral(
    "4 configurações mudaram: Ativar Identificação Desativado → Ativado, Reproduzir no Link "
    "(Identificação) Desativado → Ativado, Indicativo (vazio) → PY0XYZ, Rab 500 → 75.\n");

// A board holding the default record; the settings hold the other one.
struct Writer : LinkHarness {
    Writer() : LinkHarness(newRecord()) { board.record = oldRecord(); }
};

} // namespace

class TestWriteCycle : public QObject {
    Q_OBJECT
private slots:
    void confirmedWriteKeepsABackup();
    void successSaysWhatChanged_data();
    void successSaysWhatChanged();
    void linesLowBeforeEachPulse_data();
    void linesLowBeforeEachPulse();
    void outcomes_data();
    void outcomes();
    void settingsThatMakeNoRecordTouchNothing();
    void settingsRefusedWhenTheRecordIsDue();
    void unplug_data();
    void unplug();
    void openFailureTidiesUpLater();
    void answerInTheConsoleIsNotTheBoards();
    void secondWriteTicksSooner();
    void backupNames_data();
    void backupNames();
    void plantedLinkIsNotFollowed();
    void unsafeBackupFolderIsRefused_data();
    void unsafeBackupFolderIsRefused();
    void recordShownAfterTheBracketIsBackedUp();
    void rowThatIsNoRecordIsNoBackup_data();
    void rowThatIsNoRecordIsNoBackup();
    void waitsAreTheTimingsGiven();
    void givesUpAfterTheTicksGiven_data();
    void givesUpAfterTheTicksGiven();
};

void TestWriteCycle::confirmedWriteKeepsABackup()
{
    Writer h;
    h.link->startWrite(kDevice);
    QCOMPARE(h.activities, QList<BoardLink::Activity>{BoardLink::Activity::Writing});
    // The wait before the first tick of the first write. The ticks after it, and a later write
    // from its start, use the shorter interval.
    QCOMPARE(h.link->writeCycle()->gravarConfClock()->interval(), 2000);

    const QStringList fired = h.finishWrite();
    // Four ticks to the record, the closing restart, then the board is read back once it
    // printed what it holds.
    QCOMPARE(fired, (QStringList{"gravarConf", "gravarConf", "gravarConf", "disconnect", "verify",
                                 "verify"}));
    QCOMPARE(h.board.record, newRecord());
    // The whole conversation in order. "[" goes out once and alone, the record follows in one
    // write, and the port is closed between the closing restart and the open for the read-back.
    const QStringList expected =
        QStringList{"open"} + kLowered + kReset +
        QStringList{"write:[", "write:" + QString::fromLatin1(newRecord())} + kReset +
        QStringList{"close", "open"} + kLowered + kReset + QStringList{"close"};
    QCOMPARE(h.port1->log(), expected);

    // The board's former record went to a file, readable by the user alone, before any byte.
    const QStringList backups = h.backupFiles();
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().startsWith(QLatin1String("ttyUSB3-")), qPrintable(backups.first()));
    const QString path = QDir(h.link->historyFolder(kDevice)).filePath(backups.first());
    QCOMPARE(configfile::read(path), oldRecord());
    // In QFileDevice::Permissions the hex digit 0x0070 holds the group's rights and 0x0007 those
    // of others. Zero after the mask means neither has any right, to the file here and to its
    // folder below.
    QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(h.link->historyFolder(kDevice)).permissions() & 0x0077,
             QFileDevice::Permissions());

    QCOMPARE(h.events, QStringList{"confirmed:Novas configurações gravadas!\n" + kChanged +
                                   "Cópia de segurança da configuração anterior: " + path});
    QCOMPARE(h.activities,
             (QList<BoardLink::Activity>{BoardLink::Activity::Writing, BoardLink::Activity::Idle}));
    QVERIFY(!h.port1->isOpen());
}

// The success message's second line: what the board held before (the backup) against what
// was sent, in the window's words.
void TestWriteCycle::successSaysWhatChanged_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QString>("changed");

    const record::Field &tot = record::field(record::Setting::Tot);
    // The new record with TOT 200 in place of 180. The size check guards the replacement: a value
    // narrower or wider than the field would shift what follows and change more than TOT.
    QByteArray totOnly = newRecord();
    totOnly.replace(tot.offset, tot.width, QByteArray("200"));
    QCOMPARE(totOnly.size(), record::kLength);

    QTest::newRow("none") << newRecord() << QStringLiteral("Nenhuma configuração mudou.");
    QTest::newRow("one") << totOnly << QStringLiteral("1 configuração mudou: TOT 200 → 180.");
    // chopped(1) takes off the final line feed, since the line it is compared with comes from a
    // split at line feeds.
    QTest::newRow("several") << oldRecord() << kChanged.chopped(1);
}

void TestWriteCycle::successSaysWhatChanged()
{
    QFETCH(QByteArray, held);
    QFETCH(QString, changed);
    Writer h;
    h.board.record = held;

    h.link->startWrite(kDevice);
    h.finishWrite();

    QCOMPARE(h.board.record, newRecord());
    QCOMPARE(h.events.size(), 1);
    const QStringList lines = h.events.first().split(QLatin1Char('\n'));
    // value() returns an empty string for a missing line, so a message that is too short fails the
    // comparison instead of reading past the end of the list.
    QCOMPARE(lines.value(0), QStringLiteral("confirmed:Novas configurações gravadas!"));
    QCOMPARE(lines.value(1), changed);
    QCOMPARE(lines.value(2), QStringLiteral("Cópia de segurança da configuração anterior: ") +
                                 h.link->writeCycle()->backupPath());
}

void TestWriteCycle::linesLowBeforeEachPulse_data()
{
    QTest::addColumn<bool>("dtrAfterOpen");
    QTest::addColumn<bool>("rtsAfterOpen");
    QTest::addColumn<QStringList>("lowered"); // the lines, DTR first, from the open to both low

    QTest::newRow("both raised, as on Linux") << true << true << QStringList{"open:11", "01", "00"};
    QTest::newRow("DTR left up, RTS lowered, as on Windows")
        << true << false << QStringList{"open:10", "00"};
    QTest::newRow("both left down, as on Windows") << false << false << QStringList{"open:00"};
}

// Both opens of a write, the first and the one that reads the board back, lower both lines
// before the pulse, whatever the system left them at: the board sees whole pulses (both up,
// then both down) and runs between them.
void TestWriteCycle::linesLowBeforeEachPulse()
{
    QFETCH(bool, dtrAfterOpen);
    QFETCH(bool, rtsAfterOpen);
    QFETCH(QStringList, lowered);

    Writer h;
    h.port1->setLinesAfterOpen(dtrAfterOpen, rtsAfterOpen);
    h.link->startWrite(kDevice);
    // The states of the pulse, DTR first: DTR up, RTS up, DTR down, RTS down. Both lines are low
    // again once startWrite() returns.
    const QStringList pulse{"10", "11", "01", "00"};
    QCOMPARE(h.port1->lines(), lowered + pulse);
    QVERIFY(!h.port1->dtr());
    QVERIFY(!h.port1->rts());

    h.finishWrite();
    QCOMPARE(h.events.size(), 1);
    QVERIFY2(h.events.first().startsWith(QLatin1String("confirmed:")),
             qPrintable(h.events.first()));
    // The first open and its pulse, the closing restart, then the open for the read-back.
    QCOMPARE(h.port1->lines(), lowered + pulse + pulse + QStringList{"close"} + lowered + pulse +
                                   QStringList{"close"});
    // One restart for each pulse: at the first open, at the close and at the open for the
    // read-back. Lowering the lines after an open must not add to the count.
    QCOMPARE(h.board.restarts, 3);
}

void TestWriteCycle::outcomes_data()
{
    // The rows give the enum as an int, and outcomes() turns it back into a FakeBoard::Store.
    QTest::addColumn<int>("store");
    QTest::addColumn<bool>("showsRecord");
    QTest::addColumn<bool>("showsRecordAfterStore");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("ackInBoot");
    QTest::addColumn<bool>("backupFolderWritable");
    QTest::addColumn<QByteArray>("written"); // what went out after the opening reset
    QTest::addColumn<QString>("event");      // the one thing reported
    QTest::addColumn<int>("backups");
    QTest::addColumn<QString>("entries"); // the port's history, newest first

    const QByteArray r = newRecord();
    // Joined with "|", newest first: the record found at the read-back, the record sent and marked
    // as different, and the one the board had before. The two rows in which the board shows
    // another record share it.
    const QString differs = "read:lida ao conferir a gravação|write:diferente|prewrite:guardada";
    const int keep = int(FakeBoard::Store::Keep);
    // The board acknowledges but keeps TOT as 181 instead of 180. The acknowledgement alone is
    // therefore not success; the comparison after the restart decides.
    QTest::newRow("board stores a damaged record")
        << int(FakeBoard::Store::Damage) << true << true << true << false << true << "[" + r
        << "refused:A placa não guardou a configuração enviada.\nAo reiniciar, ela mostrou "
           "outra configuração:\n\nTOT: enviado \"180\", a placa tem \"181\"\n\nLeia a placa "
           "(Ler Placa) e grave novamente."
        << 1 << differs;
    // The board still has its old record, so the message lists the four settings that differ. It
    // quotes the fields as they are in the record, padding included: "0075" against "0500", where
    // the success message says 500 → 75.
    QTest::newRow("board ignores the record")
        << int(FakeBoard::Store::Ignore) << true << true << true << false << true << "[" + r
        << "refused:A placa não guardou a configuração enviada.\nAo reiniciar, ela mostrou "
           "outra configuração:\n\nAtivar Identificação: enviado \"1\", a placa tem \"0\"\n"
           "Reproduzir no Link (Identificação): enviado \"1\", a placa tem \"0\"\nIndicativo: "
           "enviado \"PY0XYZ    \", a placa tem \"          \"\nRab: enviado \"0075\", a placa "
           "tem \"0500\"\n\nLeia a placa (Ler Placa) e grave novamente."
        << 1 << differs;
    // The board did store the record here, but shows none after the restart. Without proof the
    // write is refused, and the history marks the record as not checked.
    QTest::newRow("no record at the restart after")
        << keep << true << false << true << false << true << "[" + r
        << "refused:A placa não confirmou a nova configuração.\nDepois de gravada, ela não "
           "mostrou configuração alguma ao reiniciar. Leia a placa (Ler Placa) para conferir o "
           "que ela guardou.\n\nPorta Utilizada: ttyUSB3"
        << 1 << "write:não conferida|prewrite:guardada";
    // A board that shows no record has nothing to back up. The write still goes ahead, and the
    // success message says that no copy was made.
    QTest::newRow("no record before the acknowledgement")
        << keep << false << true << true << false << true << "[" + r
        << "confirmed:Novas configurações gravadas!\nNenhuma cópia de segurança foi feita: a "
           "placa não mostrou a configuração que tinha."
        << 0 << "write:conferida";
    // The acknowledgement is already among the boot lines, so "[" is not needed and the record is
    // all that goes out. The backup is still made.
    QTest::newRow("acknowledgement among the boot lines")
        << keep << true << true << true << true << true << r
        << "confirmed:Novas configurações gravadas!\n" + kChanged +
               "Cópia de segurança da configuração anterior: *"
        << 1 << "write:conferida|prewrite:guardada";
    // The board has shown a record that cannot be saved, so the write stops before its first byte:
    // not even "[" is sent.
    QTest::newRow("backup folder not writable")
        << keep << true << true << true << false << false << QByteArray()
        << "refused:Nada foi gravado na placa: não foi possível guardar uma cópia de segurança "
           "da configuração que ela tem.\n\n*"
        << 0 << "";
    // The record shown at boot is saved before the acknowledgement comes, so a write that gives up
    // leaves a backup. The history has no "write" entry, because no record was sent.
    QTest::newRow("board never answers")
        << keep << true << true << false << false << true << QByteArray("[") << kNoAnswer << 1
        << "prewrite:guardada";
}

void TestWriteCycle::outcomes()
{
    QFETCH(int, store);
    QFETCH(bool, showsRecord);
    QFETCH(bool, showsRecordAfterStore);
    QFETCH(bool, answers);
    QFETCH(bool, ackInBoot);
    QFETCH(bool, backupFolderWritable);
    QFETCH(QByteArray, written);
    QFETCH(QString, event);
    QFETCH(int, backups);
    QFETCH(QString, entries);

    Writer h;
    h.board.store = FakeBoard::Store(store);
    h.board.showsRecord = showsRecord;
    h.board.showsRecordAfterStore = showsRecordAfterStore;
    h.board.answers = answers;
    h.board.ackInBoot = ackInBoot;
    if (!backupFolderWritable) {
        // A file where the folder should be: nothing can be created under it.
        QFile blocker(h.backups.filePath(QStringLiteral("colvetra")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray boardBefore = h.board.record;

    h.link->startWrite(kDevice);
    h.finishWrite();

    QCOMPARE(h.port1->written(), written);
    QCOMPARE(h.events.size(), 1);
    // A final "*" in the row stands for text that varies, such as the backup's path, so what comes
    // before it has to match as a prefix.
    if (event.endsWith(QLatin1Char('*')))
        QVERIFY2(h.events.first().startsWith(event.chopped(1)), qPrintable(h.events.first()));
    else
        QCOMPARE(h.events.first(), event);
    // With the blocking file in place there is no folder to list, so the count is taken as zero
    // without asking for the files.
    QCOMPARE(backupFolderWritable ? h.backupFiles().size() : 0, backups);
    // The board's former record, the record sent with how the check went, and what the board
    // showed instead, each an entry of the port's history.
    QCOMPARE(h.historyOf(kDevice).join(QLatin1Char('|')), entries);
    if (written.isEmpty())
        QCOMPARE(h.board.record, boardBefore);
    // Every end leaves the port closed and the link idle, the board restarted at the close.
    QVERIFY(!h.port1->isOpen());
    QCOMPARE(h.activities,
             (QList<BoardLink::Activity>{BoardLink::Activity::Writing, BoardLink::Activity::Idle}));
    // The last five calls are the four of the pulse and the close. This holds for refused and
    // failed writes too, so the board is left freshly restarted.
    QCOMPARE(h.port1->log().mid(h.port1->log().size() - 5), kReset + QStringList{"close"});
    QCOMPARE(h.link->writeCycle()->phase(), WriteCycle::Phase::Idle);
    // A timer left running would fire into an idle cycle, or into the next write.
    for (QTimer *timer :
         {h.link->writeCycle()->gravarConfClock(), h.link->writeCycle()->disconnectClock(),
          h.link->writeCycle()->verifyClock()})
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
}

void TestWriteCycle::settingsThatMakeNoRecordTouchNothing()
{
    Writer h;
    h.link->console()->append("saída anterior\r\n");
    h.settingsError = QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!");
    // The settings are made into a record before the port is opened. A refusal at this point must
    // leave everything as it was: no call on the port, no activity, and the console's text still
    // there.
    h.link->startWrite(kDevice);
    QCOMPARE(h.events, QStringList{"refused:A senha DTMF deve ser de 4 dígitos numéricos!"});
    QVERIFY(h.port1->log().isEmpty());
    QVERIFY(h.activities.isEmpty());
    QCOMPARE(h.link->console()->text(), QStringLiteral("saída anterior\r\n"));
}

// The settings are read again when the board is ready, so edits made meanwhile go out; when
// they no longer make a record nothing is sent and the write ends as the others do.
void TestWriteCycle::settingsRefusedWhenTheRecordIsDue()
{
    Writer h;
    h.link->startWrite(kDevice);
    // The first call is the check at the start and its record is not the one sent. The second
    // comes once the board has acknowledged, after "[" has gone out, so the refusal still has to
    // close the port.
    QCOMPARE(h.settingsCalls, 1);
    h.settingsError = QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!");
    h.finishWrite();
    QCOMPARE(h.settingsCalls, 2);
    QCOMPARE(h.port1->written(), QByteArray("["));
    QCOMPARE(h.events, QStringList{"refused:A senha DTMF deve ser de 4 dígitos numéricos!"});
    QVERIFY(!h.link->isBusy());
    QVERIFY(!h.port1->isOpen());
}

void TestWriteCycle::unplug_data()
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<int>("ticksBefore");
    // The tick counts follow the order of a full write: one "gravarConf" tick leaves that timer
    // running, the third hands over to "disconnect", the fourth tick is "disconnect" itself and
    // the fifth is the first "verify".
    QTest::newRow("waiting for the acknowledgement") << "gravarConf" << 1;
    QTest::newRow("before the closing restart") << "disconnect" << 3;
    QTest::newRow("while the board is read back") << "verify" << 5;
}

void TestWriteCycle::unplug()
{
    QFETCH(QString, during);
    QFETCH(int, ticksBefore);
    Writer h;
    h.board.bootsOnReset = true;
    h.link->startWrite(kDevice);
    for (int i = 0; i < ticksBefore; ++i)
        h.tickWrite();
    // Looks the timer up by object name, so the names in the rows have to be those of the cycle's
    // timers; for another name findChild() returns null.
    QVERIFY(h.link->writeCycle()->findChild<QTimer *>(during)->isActive());
    if (during == QLatin1String("verify"))
        h.board.bootsOnReset = false; // unplugged before the board printed anything
    h.port1->unplug(QStringLiteral("adaptador desconectado"));
    // Fires whatever is still due after the failure. The unplug must stay the one event, with no
    // "no answer" or "not confirmed" message after it.
    h.finishWrite();
    QCOMPARE(h.events, QStringList{"failed:adaptador desconectado"});
    QVERIFY(!h.link->isBusy());
    QCOMPARE(h.link->writeCycle()->phase(), WriteCycle::Phase::Idle);
}

void TestWriteCycle::openFailureTidiesUpLater()
{
    Writer h;
    h.port1->setOpenError(QStringLiteral("Could not open device /dev/ttyUSB3\nbusy"));
    // Unlike a read, a write reports a failed open as an event and throws nothing.
    h.link->startWrite(kDevice);
    QCOMPARE(h.events, QStringList{"failed:Erro ao tentar conectar-se com a porta serial "
                                   "ttyUSB3\n\nCould not open device /dev/ttyUSB3\nbusy"});
    // No other cycle starts on the port until the tidy-up two seconds later.
    QVERIFY(h.link->isBusy());
    // The closing timer is used for the tidy-up, but the port was not opened, so its tick sends no
    // pulse and calls no close: the log stays empty.
    QVERIFY(h.link->writeCycle()->disconnectClock()->isActive());
    QCOMPARE(h.finishWrite(), QStringList{"disconnect"});
    QVERIFY(!h.link->isBusy());
    QVERIFY(h.port1->log().isEmpty());
}

// A file holding the acknowledgement, loaded while a silent board is written, is not the
// board's answer.
void TestWriteCycle::answerInTheConsoleIsNotTheBoards()
{
    Writer h;
    h.board.answers = false;
    h.link->startWrite(kDevice);
    // This is the text of the acknowledgement, but it enters through the console and not through
    // the port. If it counted, the record would follow "[".
    h.link->console()->addLine(QStringLiteral("RXCfgOK"));
    h.finishWrite();
    QCOMPARE(h.port1->written(), QByteArray("["));
    QCOMPARE(h.events, QStringList{kNoAnswer});
}

void TestWriteCycle::secondWriteTicksSooner()
{
    Writer h;
    h.link->startWrite(kDevice);
    h.finishWrite();
    h.link->startWrite(kDevice);
    // The wait is shorter because the same cycle object has already done one write; a new harness
    // would start at 2000 ms again.
    QCOMPARE(h.link->writeCycle()->gravarConfClock()->interval(), 1000);
    h.finishWrite();
    QCOMPARE(h.events.size(), 2);
    QVERIFY(h.events.last().startsWith(QLatin1String("confirmed:")));
    // The second backup holds the record that the first write stored. Names go down to the second,
    // so a name already in use gets a number added.
    QCOMPARE(h.backupFiles().size(), 2); // two writes in the same second keep both
}

void TestWriteCycle::backupNames_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::newRow("adapter") << "ttyUSB0"
                             << "ttyUSB0-20261215-142501.bk";
    QTest::newRow("full path") << "/dev/ttyACM1"
                               << "ttyACM1-20261215-142501.bk";
    // "/dev/" is dropped, and a slash or colon that remains becomes "-". So "pts/4" gives "pts-4",
    // and "://" in the network address gives three dashes. Without this a slash would name a
    // folder that does not exist.
    QTest::newRow("pseudo-terminal") << "/dev/pts/4"
                                     << "pts-4-20261215-142501.bk";
    QTest::newRow("network address") << "rfc2217://site:3333"
                                     << "rfc2217---site-3333-20261215-142501.bk";
    QTest::newRow("windows") << "COM3"
                             << "COM3-20261215-142501.bk";
}

void TestWriteCycle::backupNames()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    // The time is a parameter, so the name can be checked exactly: 14:25:01 on 15 December 2026
    // gives "20261215-142501".
    const QDateTime when(QDate(2026, 12, 15), QTime(14, 25, 1));
    QCOMPARE(WriteCycle::backupName(device, when), name);
}

// Someone who can write to the backups folder leaves links at the names the next backups will
// get, pointing where the user can write and they cannot. The backup takes another name.
void TestWriteCycle::plantedLinkIsNotFollowed()
{
    Writer h;
    const QString folder = h.link->historyFolder(kDevice);
    QVERIFY(QDir().mkpath(folder));
    // The folder has to pass the check on its permissions, or the write would be refused before it
    // came to choosing a name.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The folder the links point into exists and can be written to, so a backup that followed a
    // link would succeed and create the file looked for below.
    QVERIFY(QDir().mkpath(h.backups.filePath(QStringLiteral("victim"))));
    const QString victim = h.backups.filePath(QStringLiteral("victim/planted.txt"));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList links;
    // The name depends on the second in which the backup is made. Five links cover the current
    // second and the four after it, so a slow run still meets one.
    for (int s = 0; s < 5; ++s) {
        links << QDir(folder).filePath(WriteCycle::backupName(kDevice, now.addSecs(s)));
        // The target does not exist, and QFile::exists() follows links, so it would say that such
        // a name is free. Creating the file has to fail on the link itself.
        QVERIFY(QFile::link(victim, links.last()));
    }

    h.link->startWrite(kDevice);
    h.finishWrite();

    QVERIFY2(!QFileInfo::exists(victim), qPrintable(fileContent(victim)));
    for (const QString &link : links)
        QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
    const QString path = h.link->writeCycle()->backupPath();
    // chopped(5) removes "-2.bk". With ".bk" added back, "ttyUSB3-20261215-142501-2.bk" becomes
    // "ttyUSB3-20261215-142501.bk", which has to be one of the linked names. This proves that the
    // backup did meet a link and moved on to the next name.
    QVERIFY2(links.contains(path.chopped(5) + QStringLiteral(".bk")), qPrintable(path));
    QVERIFY2(path.endsWith(QLatin1String("-2.bk")), qPrintable(path));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(configfile::read(path), oldRecord());
    QCOMPARE(h.events, QStringList{"confirmed:Novas configurações gravadas!\n" + kChanged +
                                   "Cópia de segurança da configuração anterior: " + path});
}

// A backups folder that someone else can change is not used, and the board is not touched.
void TestWriteCycle::unsafeBackupFolderIsRefused_data()
{
    // Either a word, "link" or "nobody", or the folder's mode in octal digits.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1 is the folder
    QTest::newRow("symbolic link")
        << "link"
        << "A pasta das cópias de segurança \"%1\" é um link simbólico, e por segurança não é "
           "usada. Apague o link (a pasta é criada de novo na próxima gravação) ou troque-o por "
           "uma pasta sua.";
    QTest::newRow("writable by everyone")
        << "0777"
        << "A pasta das cópias de segurança \"%1\" pode ser alterada por outros usuários "
           "(permissões 777), e por segurança não é usada. Deixe-a só para você (chmod 700 "
           "\"%1\").";
    QTest::newRow("writable by the group")
        << "0770"
        << "A pasta das cópias de segurança \"%1\" pode ser alterada por outros usuários "
           "(permissões 770), e por segurança não é usada. Deixe-a só para você (chmod 700 "
           "\"%1\").";
    QTest::newRow("another user's")
        << "nobody"
        << "A pasta das cópias de segurança \"%1\" pertence a outro usuário, e por segurança "
           "não é usada. Apague-a ou passe-a para o seu usuário.";
}

void TestWriteCycle::unsafeBackupFolderIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // Changing the owner of a folder needs root, so this row is skipped for other users.
    if (kind == QLatin1String("nobody") && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");

    Writer h;
    const QString folder = h.link->historyFolder(kDevice);
    // Where the files would land: the folder itself, or the one its link points to.
    QString real = folder;
    if (kind == QLatin1String("link")) {
        real = h.backups.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(real));
        // The target is private and belongs to the user, so the link is the one thing left to
        // refuse.
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
        // Only the parent is created, since a link cannot be made at a path where a folder already
        // exists.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QVERIFY(QFile::link(real, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        // Base 8 turns "0770" into the mode chmod() expects. The mode is set explicitly because
        // the umask limits what mkpath() gives. The folder for "nobody" gets 0700, so its owner
        // alone is the cause of the refusal.
        const mode_t mode = kind == QLatin1String("nobody") ? 0700 : kind.toUInt(nullptr, 8);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode) == 0);
        if (kind == QLatin1String("nobody"))
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
    }
    const QByteArray boardBefore = h.board.record;

    h.link->startWrite(kDevice);
    h.finishWrite();

    // arg() replaces all the places marked %1, so the path also fills the chmod command in the
    // messages that have one.
    QCOMPARE(h.events, QStringList{kNoBackup + message.arg(folder)});
    QCOMPARE(h.port1->written(), QByteArray());
    QCOMPARE(h.board.record, boardBefore);
    // Hidden and System also list dot files and broken links, so a temporary file left behind
    // would be noticed, in the link's target as well.
    QCOMPARE(QDir(real).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    QVERIFY(!h.link->isBusy());
    QVERIFY(!h.port1->isOpen());
}

// A board that boots slowly prints its record only after "[": it is kept before the record
// goes out.
void TestWriteCycle::recordShownAfterTheBracketIsBackedUp()
{
    Writer h;
    h.board.bootsSlowly = true;
    QStringList keptWhenTheRecordWent;
    // A copy of the board's own handler, taken before the member is replaced. The new handler
    // passes the bytes on to it; without that the board would not receive or acknowledge anything.
    const auto board = h.port1->onWrite;
    h.port1->onWrite = [&](const QByteArray &data) {
        // The length tells the record from the single "[". The files are listed before the board
        // gets the bytes, so the list shows what was already saved at that moment.
        if (data.size() == record::kLength)
            keptWhenTheRecordWent = h.backupFiles();
        board(data);
    };

    h.link->startWrite(kDevice);
    h.finishWrite();

    QCOMPARE(h.port1->written(), "[" + newRecord());
    QCOMPARE(keptWhenTheRecordWent.size(), 1);
    // The same list at the end: the record shown again after a restart makes no second backup.
    QCOMPARE(h.backupFiles(), keptWhenTheRecordWent);
    const QString path = h.link->writeCycle()->backupPath();
    QCOMPARE(configfile::read(path), oldRecord());
    QCOMPARE(h.events, QStringList{"confirmed:Novas configurações gravadas!\n" + kChanged +
                                   "Cópia de segurança da configuração anterior: " + path});
}

// A row of the record's length that would not load back is no backup: bytes that are not
// text show as "?", which a number refuses.
void TestWriteCycle::rowThatIsNoRecordIsNoBackup_data()
{
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QString>("why");
    const QByteArray r = oldRecord();
    QTest::newRow("bytes that are not text")
        << r.left(35) + "\xff\xfe" + r.mid(37)
        << "\"??0\" não é um número inteiro válido (TOT:, posição 35 do registro).";
    QTest::newRow("letters in a number")
        << r.left(35) + "ABC" + r.mid(38)
        << "\"ABC\" não é um número inteiro válido (TOT:, posição 35 do registro).";
    // Five bytes replace four, but \xc3\x89 is one letter in UTF-8, so the row still has the
    // record's length when counted in characters. The length check passes and the test for ASCII
    // has to refuse it.
    QTest::newRow("letter outside ASCII")
        << r.left(2) + "PY0\xc3\x89" + r.mid(6) << "Ela tem caracteres que não são texto ASCII.";
}

void TestWriteCycle::rowThatIsNoRecordIsNoBackup()
{
    QFETCH(QByteArray, shown);
    QFETCH(QString, why);
    Writer h;
    h.board.record = shown;

    h.link->startWrite(kDevice);
    h.finishWrite();

    // The write goes ahead here, unlike when the folder cannot be used: a row that cannot be read
    // does not stop it, and the message says why there is no backup.
    QCOMPARE(h.port1->written(), "[" + newRecord());
    QCOMPARE(h.backupFiles(), QStringList());
    QCOMPARE(h.events, QStringList{"confirmed:Novas configurações gravadas!\nNenhuma cópia de "
                                   "segurança utilizável foi feita: a configuração que a "
                                   "placa mostrou não pôde ser lida.\n" +
                                   why});
}

void TestWriteCycle::waitsAreTheTimingsGiven()
{
    // Each wait of a write is the timing that names it; the ticks are the board's, one by one.
    CycleTiming timing;
    // The four waits have different values, so a timer that took the wrong one would show in the
    // list below.
    timing.firstTickMs = 700;
    timing.tickMs = 300;
    timing.closingDelayMs = 500;
    timing.verifyDelayMs = 900;
    timing.resetPulseMs = 0;
    LinkHarness h(newRecord(), timing);
    h.board.record = oldRecord();
    h.link->startWrite(kDevice);

    WriteCycle *cycle = h.link->writeCycle();
    QStringList waits;
    // Notes the timers that are running before each tick, with the wait they were given. The list
    // has one entry for each of the six ticks, so two timers do not run at once. The limit of 20
    // ends the loop if the cycle does not.
    for (int i = 0; i < 20 && cycle->isRunning(); ++i) {
        for (QTimer *clock :
             {cycle->gravarConfClock(), cycle->disconnectClock(), cycle->verifyClock()}) {
            if (clock->isActive())
                waits << QStringLiteral("%1 %2").arg(clock->objectName()).arg(clock->interval());
        }
        h.tickWrite();
    }
    // Delivers what is still in the event queue, so a report queued by the last tick would be
    // counted below.
    QCoreApplication::sendPostedEvents();
    // "gravarConf" and "verify" have a longer first wait and then fall back to tickMs: 700 then
    // 300, and 900 then 300.
    QCOMPARE(waits, (QStringList{"gravarConf 700", "gravarConf 300", "gravarConf 300",
                                 "disconnect 500", "verify 900", "verify 300"}));
    QCOMPARE(h.board.record, newRecord());
    QCOMPARE(h.events.size(), 1);
    QVERIFY2(h.events.first().startsWith(QStringLiteral("confirmed:")),
             qPrintable(h.events.first()));
}

void TestWriteCycle::givesUpAfterTheTicksGiven_data()
{
    QTest::addColumn<int>("giveUpAfter");
    QTest::addColumn<int>("requestTicks"); // "gravarConf" fired before the give-up, included

    // The rule is that of the read: the tick after giveUpAfter ends the wait, so 4 gives five
    // "gravarConf" ticks and 2 gives three.
    QTest::newRow("the board's four") << 4 << 5;
    QTest::newRow("two") << 2 << 3;
}

void TestWriteCycle::givesUpAfterTheTicksGiven()
{
    QFETCH(int, giveUpAfter);
    QFETCH(int, requestTicks);

    CycleTiming timing;
    timing.giveUpAfter = giveUpAfter;
    timing.resetPulseMs = 0;
    LinkHarness h(newRecord(), timing);
    h.board.record = oldRecord();
    h.board.answers = false;
    h.link->startWrite(kDevice);

    const QStringList fired = h.finishWrite();
    QCOMPARE(fired.count(QStringLiteral("gravarConf")), requestTicks);
    QCOMPARE(h.events, QStringList{kNoAnswer});
    // Giving up must not send the record as a last attempt: the board has taken none.
    QVERIFY(h.board.recordsTaken.isEmpty());
}

QTEST_GUILESS_MAIN(TestWriteCycle)
#include "tst_writecycle.moc"
