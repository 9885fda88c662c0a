// ".bk" files: the lenient Base64 reader, the one-line writer and the atomic save.

#include "configfile.h"
#include "errorof.h"
#include "record.h"
#include "refusedfile.h"
#include "testdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvetra;

namespace {

// A record as a window with a callsign writes it.
const QByteArray kRecord = testData(QStringLiteral("other.record"));

// Checks configfile in both directions: Base64 text to bytes and back in memory, then whole files
// through read() and write(). Most tests are tables whose rows pair an input with the exact bytes
// or the exact message expected. The file tests share one temporary folder and keep apart by file
// name, while those that count what a save leaves behind make a folder of their own. One 55-byte
// record serves throughout, and the helpers only dress its Base64 line in other encodings and line
// splits, so that reading any of them has to give the same record back.
QByteArray utf16(const QByteArray &ascii, bool littleEndian, const QString &extra = QString())
{
    QByteArray out = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    // The extra text goes in the middle so that it falls inside the Base64 data. For the
    // 78-character line that is position 39, three characters into a group, where a stray "A"
    // would shift everything after it.
    const QString text = QString::fromLatin1(ascii).insert(ascii.size() / 2, extra);
    for (QChar c : text) {
        const char low = char(c.unicode() & 0xff);
        const char high = char(c.unicode() >> 8);
        // The low byte goes first in little endian: "U" (U+0055) becomes 55 00, and 00 55 in the
        // other order.
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

// The separator follows the last group as well. The record's 76 characters give 19 groups and 19
// separators, so the text ends with one.
QByteArray everyFour(const QByteArray &text, const QByteArray &separator)
{
    QByteArray out;
    for (int i = 0; i < text.size(); i += 4)
        out += text.mid(i, 4) + separator;
    return out;
}

} // namespace

class TstConfigFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void encodes_data();
    void encodes();
    void decodes_data();
    void decodes();
    void nothingDecodes_data();
    void nothingDecodes();
    void savesAndReadsBack();
    void writesOneLine();
    void reads_data();
    void reads();
    void readRefuses_data();
    void readRefuses();
    void readReportsMissingFile();
    void readRefusesWhatIsNoFile_data();
    void readRefusesWhatIsNoFile();
    void readTakesUpToTheLimit();
    void replacesOldFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // The folder lives as long as the test object, and files stay in it from test to test. Each
    // caller needs a name of its own, or it would find another test's file.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// kRecord is filled before main(), where no check can stop the run. A failed check here makes Qt
// Test skip every other test, which matters because the sizes below (78, 76 and 54) all rest on a
// 55-byte record.
void TstConfigFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(kRecord.size(), record::kLength);
}

void TstConfigFile::encodes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte") << QByteArray("A") << QByteArray("QQ==");
    QTest::newRow("two bytes") << QByteArray("AB") << QByteArray("QUI=");
    QTest::newRow("three bytes") << QByteArray("ABC") << QByteArray("QUJD");
    // The bits 11111011 11111111 split into 62, 63 and 60, which are "+", "/" and "8"; the one "="
    // fills the group.
    QTest::newRow("both extra characters") << QByteArray("\xfb\xff") << QByteArray("+/8=");
    QTest::newRow("callsign") << QByteArray("PY0XYZ") << QByteArray("UFkwWFla");
}

void TstConfigFile::encodes()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(configfile::encode(data), expected);
}

void TstConfigFile::decodes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one line") << QByteArray("UFkwWFla") << QByteArray("PY0XYZ");
    QTest::newRow("padded to one byte") << QByteArray("UFkwWA==") << QByteArray("PY0X");
    QTest::newRow("padded to two bytes") << QByteArray("UFkwWFk=") << QByteArray("PY0XY");
    QTest::newRow("single = is enough") << QByteArray("UFkwWA=") << QByteArray("PY0X");
    QTest::newRow("lines") << QByteArray("UFkw\r\nWFla\r\n") << QByteArray("PY0XYZ");
    QTest::newRow("blanks and tabs") << QByteArray(" UF kw\tWF la ") << QByteArray("PY0XYZ");
    // The literal is cut after \xff because the F that follows is a hex digit and would be read as
    // part of the escape.
    QTest::newRow("any other byte skipped") << QByteArray("U.F;k,w\x80W\xff"
                                                          "F-la")
                                            << QByteArray("PY0XYZ");
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xef\xbb\xbfUFkwWFla\r\n") << QByteArray("PY0XYZ");
    QTest::newRow("UTF-16LE with byte-order mark")
        << utf16("UFkwWFla\r\n", true) << QByteArray("PY0XYZ");
    QTest::newRow("UTF-16BE with byte-order mark")
        << utf16("UFkwWFla\r\n", false) << QByteArray("PY0XYZ");
    QTest::newRow("first = ends the data") << QByteArray("UFkwWA==UFkw") << QByteArray("PY0X");
    // The lone W carries six bits, too few for a byte, so only the full group UFkw counts.
    QTest::newRow("lone character before = dropped") << QByteArray("UFkwW=") << QByteArray("PY0");
    // WFk holds enough bits for two bytes, but without a "=" the group is not taken as finished.
    // The same characters with a "=" give PY0XY in the row above.
    QTest::newRow("short last group without padding dropped")
        << QByteArray("UFkwWFk") << QByteArray("PY0");
    QTest::newRow("two characters without padding dropped")
        << QByteArray("UFkwWA\r\n") << QByteArray("PY0");
    // Q and R are 010000 and 010001. The first eight bits are 01000001, an "A"; the last four,
    // 0001, belong to no byte and must not cause a refusal.
    QTest::newRow("unused bits ignored") << QByteArray("QUJDQR==") << QByteArray("ABCA");
    QTest::newRow("both extra characters") << QByteArray("QUJD+/8=") << QByteArray("ABC\xfb\xff");
}

void TstConfigFile::decodes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(configfile::decodeLenient(text), expected);
}

void TstConfigFile::nothingDecodes_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("junk only") << QByteArray("!!! \r\n.-*\x80");
    QTest::newRow("byte-order mark only") << QByteArray("\xef\xbb\xbf");
    QTest::newRow("three characters") << QByteArray("UFk");
    // By the padding rule alone this would give the two bytes PY. With no full group of four
    // before it, the text is refused all the same.
    QTest::newRow("three characters then =") << QByteArray("UFk=");
    // The first "=" ends the data wherever it stands, so the good text behind it is never reached.
    QTest::newRow("= first") << QByteArray("=UFkwWFla");
    QTest::newRow("= after blanks") << QByteArray("  \r\n==UFkwWFla");
}

void TstConfigFile::nothingDecodes()
{
    QFETCH(QByteArray, text);
    QCOMPARE(errorOf([&] { configfile::decodeLenient(text); }),
             QStringLiteral("Invalid stream operation"));
}

void TstConfigFile::savesAndReadsBack()
{
    const QString file = path("roundtrip.bk");
    configfile::write(file, kRecord);
    QCOMPARE(configfile::read(file), kRecord);
}

void TstConfigFile::writesOneLine()
{
    const QString file = path("line.bk");
    configfile::write(file, kRecord);
    const QByteArray content = fileContent(file);
    // 55 bytes are 18 groups of three and one byte over: 19 groups of four characters, 76, plus CR
    // LF. The byte left over is also why the line ends in "==".
    QCOMPARE(content.size(), 78);
    QVERIFY(content.endsWith("==\r\n"));
    // Qt's own encoder serves as the reference here, so the expected text does not come from the
    // code under test.
    QCOMPARE(content, kRecord.toBase64() + "\r\n");
    QCOMPARE(content.count('\n'), 1);
}

void TstConfigFile::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray line = kRecord.toBase64();
    // 62 bytes in all. read() sets a lower bound on the length and no exact one, so a caller that
    // needs just the record has to cut it itself.
    const QByteArray longer = kRecord + "\r\nEXTRA";
    QTest::newRow("one line") << line + "\r\n" << kRecord;
    QTest::newRow("no line end") << line << kRecord;
    QTest::newRow("split over CR LF lines") << everyFour(line, "\r\n") << kRecord;
    QTest::newRow("split over LF lines") << everyFour(line, "\n") << kRecord;
    QTest::newRow("spaces in it") << everyFour(line, " ") << kRecord;
    QTest::newRow("UTF-8 byte-order mark") << "\xef\xbb\xbf" + line + "\r\n" << kRecord;
    QTest::newRow("UTF-16LE") << utf16(line + "\r\n", true) << kRecord;
    QTest::newRow("UTF-16BE") << utf16(line + "\r\n", false) << kRecord;
    // U+0141 is 0x41 0x01 in UTF-16LE: read byte by byte it would add an "A".
    QTest::newRow("UTF-16LE with a letter outside ASCII")
        << utf16(line + "\r\n", true, QStringLiteral("Ł")) << kRecord;
    QTest::newRow("more than a record returned whole") << longer.toBase64() << longer;
}

void TstConfigFile::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    // The row's name makes the file name, so each row writes a new file and a failure names the
    // row.
    const QString file = path(QStringLiteral("read-%1.bk").arg(QTest::currentDataTag()));
    putFile(file, content);
    QCOMPARE(configfile::read(file), expected);
}

void TstConfigFile::readRefuses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    QByteArray chopped = kRecord.toBase64();
    // Taking off "==" leaves 18 full groups and two characters without padding. That last group is
    // dropped, so 18 x 3 = 54 bytes remain, one short of a record.
    chopped.chop(2);
    QTest::newRow("final == removed")
        << chopped + "\r\n"
        << "O arquivo \"%1\" não contém uma configuração completa: tem 54 dos 55 caracteres.";
    QTest::newRow("a callsign only")
        << QByteArray("UFkwWFla\r\n")
        << "O arquivo \"%1\" não contém uma configuração completa: tem 6 dos 55 caracteres.";
    // A file with nothing in it is short, not damaged.
    const QString nothing =
        "O arquivo \"%1\" não contém uma configuração completa: tem 0 dos 55 caracteres.";
    // decodeLenient() throws "Invalid stream operation" for an empty text, but read() must tell
    // the user of a short file. That holds for a byte-order mark or a line end alone too; the row
    // with other characters keeps the decoder's error.
    QTest::newRow("empty") << QByteArray() << nothing;
    QTest::newRow("UTF-8 byte-order mark alone") << QByteArray("\xef\xbb\xbf") << nothing;
    QTest::newRow("UTF-16LE byte-order mark alone") << QByteArray("\xff\xfe") << nothing;
    QTest::newRow("a line end alone") << QByteArray("\r\n") << nothing;
    QTest::newRow("junk only") << QByteArray("!!!\r\n") << "Invalid stream operation";
    QTest::newRow("= first") << "=" + kRecord.toBase64() << "Invalid stream operation";
}

void TstConfigFile::readRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = path(QStringLiteral("refused-%1.bk").arg(QTest::currentDataTag()));
    putFile(file, content);
    // Two rows expect a message without %1. QString::arg() then returns the text as it is and only
    // logs a warning.
    QCOMPARE(errorOf([&] { configfile::read(file); }), message.arg(file));
}

void TstConfigFile::readReportsMissingFile()
{
    const QString file = path("missing.bk");
    const QString message = errorOf([&] { configfile::read(file); });
    // The end of the message depends on the system, so the test fixes the start and asks only that
    // some cause follows.
    const QString start = QStringLiteral("Não foi possível ler o arquivo \"%1\": ").arg(file);
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY2(message.size() > start.size(), qPrintable(message));
}

void TstConfigFile::readRefusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");

    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "é um pipe (FIFO), não um arquivo comum";
    QTest::newRow("/dev/zero") << "/dev/zero"
                               << "é um dispositivo, não um arquivo comum";
    QTest::newRow("/dev/null") << "/dev/null"
                               << "é um dispositivo, não um arquivo comum";
    QTest::newRow("folder") << "folder"
                            << "é uma pasta, não um arquivo";
    QTest::newRow("valid, then blanks one byte over 64 KiB")
        << "big"
        << "passa de 64 KiB, grande demais para uma configuração (um arquivo de "
           "configuração tem 78 bytes)";
    QTest::newRow("missing") << "missing"
                             << "o arquivo não existe";
    // A /proc file says it holds nothing: the limit is on what is read.
    QTest::newRow("/proc/self/smaps, size 0")
        << "/proc/self/smaps"
        << "passa de 64 KiB, grande demais para uma configuração (um arquivo de configuração tem "
           "78 bytes)";
}

void TstConfigFile::readRefusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);

    QString file = path(QStringLiteral("kind-%1").arg(QTest::currentDataTag()));
    // The helper gets a pointer and may put another path in file, so everything below uses file as
    // it stands after this call.
    makeRefusedFile(kind, &file);
    if (kind.startsWith(QLatin1String("/proc/"))) {
        QCOMPARE(QFileInfo(file).size(), 0);
        QFile whole(file);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // The size of smaps depends on how much this process has mapped. A file of exactly the
        // limit is accepted, so only a larger one can show the refusal; the row is skipped
        // otherwise.
        if (whole.readAll().size() <= configfile::kReadLimit)
            QSKIP("this process's memory map is too small to pass the limit");
    }
    QCOMPARE(errorOf([&] { configfile::read(file); }),
             QStringLiteral("Não foi possível ler o arquivo \"%1\": %2.").arg(file, cause));
}

void TstConfigFile::readTakesUpToTheLimit()
{
    // Exactly the limit is still read: the record, then blanks.
    const QString file = path(QStringLiteral("at-the-limit.bk"));
    const QByteArray valid = kRecord.toBase64() + "\r\n";
    // The blanks fill up what the 78 bytes of the valid line leave of the limit. The decoder skips
    // them, so the result is still the bare record.
    putFile(file, valid + QByteArray(int(configfile::kReadLimit) - valid.size(), ' '));
    QCOMPARE(QFileInfo(file).size(), configfile::kReadLimit);
    QCOMPARE(configfile::read(file), kRecord);
}

void TstConfigFile::replacesOldFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("old.bk");
    putFile(file, "an older and much longer content than the new one will be, surely\r\n");
    configfile::write(file, kRecord);
    QCOMPARE(fileContent(file), kRecord.toBase64() + "\r\n");
    // The save leaves no temporary copy behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstConfigFile::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("hasOldFile");

    QTest::newRow("folder that does not exist") << "no-such-folder/x.bk" << false;
    QTest::newRow("parent is a file") << "plain-file/x.bk" << false;
    QTest::newRow("target is a folder") << "a-folder" << false;
    // The file exists, but the name of the copy written beside it does not fit.
    QTest::newRow("no room for the temporary copy's name") << QString(250, 'k') << true;
    QTest::newRow("read-only folder") << "locked/old.bk" << true;
}

// Every row has to fail with the same opening words, whatever the cause, and leave the folder as
// it was. The rows differ in where the save gets stuck: no folder to write in, no way to make the
// temporary copy, or a target that a file cannot replace.
void TstConfigFile::failedWriteKeepsOldFile()
{
    QFETCH(QString, target);
    QFETCH(bool, hasOldFile);

    QTemporaryDir dir;
    QDir(dir.path()).mkdir("a-folder");
    QDir(dir.path()).mkdir("locked");
    putFile(dir.filePath("plain-file"), "not a folder");
    const QString file = dir.filePath(target);
    const QByteArray old = "b2xkIGNvbmZpZ3VyYXRpb24=\r\n";
    if (hasOldFile)
        putFile(file, old);
    const bool locked = target.startsWith("locked/");
    if (locked) {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root");
        // Read and execute still let the folder be listed and its file be read, while nothing can
        // be created in it. The old file itself stays writable, so a save that wrote straight into
        // it would get through and fail the test.
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    }

    const QDir folder(QFileInfo(file).path());
    // The folder is listed anew at each call. Where it does not exist, both lists are empty and
    // the comparison at the end still holds.
    const auto entries = [&folder] {
        return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();

    const QString message = errorOf([&] { configfile::write(file, kRecord); });
    // The right to write comes back before the first check, because a failed check returns at once
    // and QTemporaryDir could then not delete the file in the locked folder.
    if (locked)
        QFile::setPermissions(dir.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString start = QStringLiteral("Não foi possível gravar o arquivo \"%1\": ").arg(file);
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY2(message.size() > start.size(), qPrintable(message));
    if (hasOldFile)
        QCOMPARE(fileContent(file), old);
    // No temporary copy is left behind either.
    QCOMPARE(entries(), before);
}

// No application object is made, so configfile and the helpers used here have to work without one.
QTEST_APPLESS_MAIN(TstConfigFile)
#include "tst_configfile.moc"
