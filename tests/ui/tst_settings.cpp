// The configuration record through the window (built from the controls, applied to them) and
// the ".bk" files loaded and saved from the window.

#include "boardlink.h"
#include "buildsettings.h"
#include "configfile.h"
#include "consolebuffer.h"
#include "guard.h"
#include "record.h"
#include "testdata.h"
#include "windowundertest.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// Checks the 55-character configuration record in both directions: carregarConfig spreads a record
// over the window's controls and montarConfig builds one from them. The record tests apply a
// record or change a control, then look at what the controls show and at what is built again. The
// file tests go through the window's click handlers with file names queued beforehand in the
// recorded dialogs, and expect the record in base64 on disk. Input that is refused must leave the
// controls as they were, so those tests build the record before and after. Each test makes its own
// window, so control state does not pass from one to the next.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultRecord();
    void apply_data();
    void apply();
    void badRecordChangesNothing_data();
    void badRecordChangesNothing();
    void comboWithoutChoiceRefusesToBuild();
    void passwordOfThreeDigits();
    void typedValues_data();
    void typedValues();

    void saveThenLoadRestoresEveryControl();
    void badFileChangesNothing_data();
    void badFileChangesNothing();
    void longerFileAppliesFirst55();
    void cancelledDialogsDoNothing();
    void saveRefusedByPassword();
    void failedSave();

private:
    static QByteArray defaultRecord55();
    static QByteArray withField(QByteArray record, int offset, const QByteArray &chars);
};

namespace {

// Every setting away from its default.
const QByteArray kDistinct = testData(QStringLiteral("distinct.record"));

QString consoleText(WindowUnderTest &t)
{
    return t.window().link()->console()->text();
}

} // namespace

// The four characters at 45 are swapped for the build's password, which must itself have four
// characters: a longer or shorter one would change the length and shift the fields after it.
QByteArray TestSettings::defaultRecord55()
{
    // The default record with the password this build's window starts with.
    return testData(QStringLiteral("default.record"))
        .replace(45, 4, colvetra::buildsettings::kDefaultPassword);
}

// The record is taken by value, so shared data such as kDistinct stays intact. As many characters
// are replaced as are put in: a field that fits inside the record keeps its length, and "G5" at 12
// touches 12 and 13 alone.
QByteArray TestSettings::withField(QByteArray record, int offset, const QByteArray &chars)
{
    return record.replace(offset, chars.size(), chars);
}

void TestSettings::defaultRecord()
{
    WindowUnderTest t;
    const auto record = t.window().montarConfig();
    QVERIFY(record);
    QCOMPARE(record->size(), colvetra::record::kLength);
    QCOMPARE(*record, defaultRecord55());
    QVERIFY(t.dialogs.messages.isEmpty());
    // Guards the test data itself: later tests apply kDistinct as a complete record and cut or
    // extend it by exact counts.
    QCOMPARE(kDistinct.size(), colvetra::record::kLength);
    // The form's initial values are the table's, which the simulator starts with.
    const QString password = QString::fromUtf8(colvetra::buildsettings::kDefaultPassword);
    QCOMPARE(*record, colvetra::record::build(colvetra::record::defaults(password)));
}

// "changes": offset -> characters put into the default record. "expected": NAME/what -> value
// (what: checked, text, currentIndex). "rebuilt": offset -> characters of the record built again.
void TestSettings::apply_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QVariantMap>("rebuilt");

    // Flags are read loosely and written strictly: 7 counts as on, but the record built again
    // holds 1.
    QTest::newRow("7 checks a box")
        << QVariantMap{{"0", "7"}} << QVariantMap{{"chkBeacon/checked", true}}
        << QVariantMap{{"0", "1"}};
    QTest::newRow("0 unchecks a box")
        << QVariantMap{{"51", "0"}} << QVariantMap{{"chkEsconderDTMF/checked", false}}
        << QVariantMap{{"51", "0"}};
    // The high/low choice does not follow the flag rule: 2 picks LOW here, although 7 checks a box
    // above, and LOW is written back as 0.
    QTest::newRow("2 at 19 picks LOW")
        << QVariantMap{{"19", "2"}}
        << QVariantMap{{"radVoiceIDLOW/checked", true}, {"radVoiceIDHIGH/checked", false}}
        << QVariantMap{{"19", "0"}};
    QTest::newRow("1 at 32 picks the two-way link")
        << QVariantMap{{"32", "1"}}
        << QVariantMap{{"RadOpLinkDuplex/checked", true}, {"radOpConvencional/checked", false}}
        << QVariantMap{{"32", "1"}};
    // The callsign field is ten characters wide, 2 to 11. Blanks on both sides are dropped for
    // display, and the rebuilt field is left-aligned and filled up with blanks on the right.
    QTest::newRow("callsign trimmed")
        << QVariantMap{{"2", " PY0XYZ   "}} << QVariantMap{{"edtIndicativo/text", "PY0XYZ"}}
        << QVariantMap{{"2", "PY0XYZ    "}};
    QTest::newRow("Rab 0075 shows 75")
        << QVariantMap{{"38", "0075"}} << QVariantMap{{"edtTolerancia/text", "75"}}
        << QVariantMap{{"38", "0075"}};
    // A leading blank is accepted in a number, while a trailing one is an error (see
    // badRecordChangesNothing_data). The rebuilt field is padded with a zero, so " 7" returns as
    // "07".
    QTest::newRow("a blank before a digit")
        << QVariantMap{{"12", " 7"}} << QVariantMap{{"edtIntervaloBeacon/text", "7"}}
        << QVariantMap{{"12", "07"}};
    // Number fields also take the prefixes $ for hexadecimal, % for binary and & for octal: $F is
    // 15, %11 is 3 and &17 is 1*8+7 = 15. Building writes plain decimal at the full width of the
    // field, so %11 comes back as "003".
    QTest::newRow("hexadecimal") << QVariantMap{{"12", "$F"}}
                                 << QVariantMap{{"edtIntervaloBeacon/text", "15"}}
                                 << QVariantMap{{"12", "15"}};
    QTest::newRow("binary TOT") << QVariantMap{{"35", "%11"}}
                                << QVariantMap{{"edtTempoMaxTX/text", "3"}}
                                << QVariantMap{{"35", "003"}};
    QTest::newRow("octal cooler") << QVariantMap{{"42", "&17"}}
                                  << QVariantMap{{"edtCooler/text", "15"}}
                                  << QVariantMap{{"42", "015"}};
    // Applying a record does not enforce the limits; building does. 60 is shown as 60 until
    // montarConfig reads the up-down, which caps it at 59, and 254 becomes 253 the same way.
    QTest::newRow("up-down above its limits: shown, then brought back")
        << QVariantMap{{"17", "60"}, {"35", "254"}}
        << QVariantMap{{"edtDuracaoVoiceID/text", "60"}, {"edtTempoMaxTX/text", "254"}}
        << QVariantMap{{"17", "59"}, {"35", "253"}};
    QTest::newRow("up-down below its limits")
        << QVariantMap{{"12", "00"}} << QVariantMap{{"edtIntervaloBeacon/text", "0"}}
        << QVariantMap{{"12", "01"}};
    // 20 is the last index the courtesy beep list accepts, as the next row shows 21 being ignored.
    QTest::newRow("list index in range")
        << QVariantMap{{"14", "9"}, {"21", "20"}}
        << QVariantMap{{"cmbTomCW/currentIndex", 9}, {"cmbBeepRX/currentText", "Bip 20"}}
        << QVariantMap{{"14", "9"}, {"21", "20"}};
    // An index out of range is not clamped to the nearest entry: the list keeps its earlier
    // choice, here the default, and that is what gets built. -2 is ignored, but -1 is not: it
    // clears the choice (see comboWithoutChoiceRefusesToBuild).
    QTest::newRow("list index beyond the list or below -1 is ignored")
        << QVariantMap{{"15", "9"}, {"21", "21"}, {"26", "-2"}, {"33", "2"}}
        << QVariantMap{{"cmbVelocidadeCW/currentIndex", 3},
                       {"cmbBeepRX/currentIndex", 1},
                       {"cmbBeepLink/currentIndex", 2},
                       {"cmbCOSRX/currentIndex", 0}}
        << QVariantMap{{"15", "3"}, {"21", "01"}, {"26", "02"}, {"33", "0"}};
    // The password is text, not a number, so its leading zeros stay visible, unlike those of 0075
    // above.
    QTest::newRow("password verbatim")
        << QVariantMap{{"45", "0007"}} << QVariantMap{{"edtSenha/text", "0007"}}
        << QVariantMap{{"45", "0007"}};
    // At offset 0 the 55 characters replace the whole default record, and the rebuilt comparison
    // covers the full length, so a setting lost on the way in or out shows up.
    QTest::newRow("every setting") << QVariantMap{{"0", kDistinct}}
                                   << QVariantMap{{"edtIndicativo/text", "PY2ABC"},
                                                  {"cmbBeepLink/currentIndex", 0},
                                                  {"chkTocarBeepNoBeacon/checked", false},
                                                  {"chkSaidaLogica/checked", true}}
                                   << QVariantMap{{"0", kDistinct}};
}

void TestSettings::apply()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QVariantMap, expected);
    QFETCH(QVariantMap, rebuilt);

    QByteArray record = defaultRecord55();
    // The changes in a row do not overlap, so the order in which the map yields its keys does not
    // matter.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        record = withField(record, it.key().toInt(), it.value().toByteArray());
    QCOMPARE(record.size(), colvetra::record::kLength);

    WindowUnderTest t;
    t.window().carregarConfig(record);
    // The controls must be looked at before montarConfig is called, because building rewrites
    // up-downs that are outside their limits. In the 60 and 254 row the expected texts would
    // already be gone.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QWidget *widget = t.find<QWidget>(it.key().section('/', 0, 0).toLatin1());
        QVERIFY2(widget, qPrintable(it.key()));
        // The part after the slash is a Qt property name. A misspelt one gives an invalid
        // QVariant, which fails the comparison instead of passing unnoticed.
        const QVariant actual = widget->property(it.key().section('/', 1).toLatin1());
        QVERIFY2(actual == it.value(), qPrintable(it.key() + ": " + actual.toString()));
    }

    const auto again = t.window().montarConfig();
    QVERIFY(again);
    QCOMPARE(again->size(), colvetra::record::kLength);
    for (auto it = rebuilt.cbegin(); it != rebuilt.cend(); ++it) {
        const QByteArray chars = it.value().toByteArray();
        QCOMPARE(again->mid(it.key().toInt(), chars.size()), chars);
    }
}

void TestSettings::badRecordChangesNothing_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("mentions");

    // The bad fields are put into kDistinct and not into the default record, so that good fields
    // applied before the error would leave a visible change.
    QTest::newRow("a letter in a number field") << withField(kDistinct, 12, "G5") << "G5";
    QTest::newRow("a trailing blank") << withField(kDistinct, 35, "12 ") << "12 ";
    QTest::newRow("a letter in a flag") << withField(kDistinct, 54, "x") << "x";
    // The fault sits at 52, after nearly all the other fields. It passes only if the record is
    // converted completely before the first control is touched.
    QTest::newRow("a bad field at the very end after good ones")
        << withField(kDistinct, 52, "?") << "?";
    QTest::newRow("too short") << kDistinct.left(54) << "54";
}

void TestSettings::badRecordChangesNothing()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, mentions);

    WindowUnderTest t;
    const QByteArray before = t.window().montarConfig().value();
    try {
        t.window().carregarConfig(record);
        // Reached only when carregarConfig returns normally. The handler takes colvetra::Error
        // alone, so another exception type would also fail the test.
        QFAIL("no error");
    } catch (const colvetra::Error &error) {
        QVERIFY2(error.text().contains(mentions), qPrintable(error.text()));
    }
    QCOMPARE(t.window().montarConfig().value(), before);
    // kDistinct carries the callsign PY2ABC, so an empty edit shows directly that the early fields
    // were not applied either.
    QCOMPARE(t.find<QLineEdit>("edtIndicativo")->text(), QString());
}

void TestSettings::comboWithoutChoiceRefusesToBuild()
{
    WindowUnderTest t;
    // -1 fills the two-character field and is Qt's index for "nothing selected", so the record is
    // accepted and the list is left without a choice.
    t.window().carregarConfig(withField(defaultRecord55(), 21, "-1"));
    QCOMPARE(t.find<QComboBox>("cmbBeepRX")->currentIndex(), -1);
    // A missing choice is not thrown as an error: montarConfig returns no record and tells the
    // user once, naming the list by its label on the form.
    QVERIFY(!t.window().montarConfig());
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.messages[0].contains("Bip de cortesia (RX)"),
             qPrintable(t.dialogs.messages[0]));
}

void TestSettings::passwordOfThreeDigits()
{
    WindowUnderTest t;
    t.find<QLineEdit>("edtSenha")->setText("123");
    QVERIFY(!t.window().montarConfig());
    // The whole list is compared, so a second message, for instance from another check that kept
    // running, would fail as well.
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!")});
}

void TestSettings::typedValues_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("shownAfter");

    // The up-down is read while the record is built: 150 is capped at 99, and the result is
    // written back to the edit, so shownAfter is 99 too.
    QTest::newRow("150 becomes 99") << "edtIntervaloBeacon"
                                    << "150" << 12 << QByteArray("99") << "99";
    // An empty up-down falls back to its last number, the initial 10, and shows it again. The
    // empty Rab edit below has no such memory: it counts as 0 and stays empty.
    QTest::newRow("cleared keeps the previous") << "edtIntervaloBeacon"
                                                << "" << 12 << QByteArray("10") << "10";
    // Upper-casing and padding apply to the record alone; the edit keeps the text as typed.
    QTest::newRow("callsign upper-cased") << "edtIndicativo"
                                          << "py0xyz" << 2 << QByteArray("PY0XYZ    ") << "py0xyz";
    QTest::newRow("Rab padded") << "edtTolerancia"
                                << "7" << 38 << QByteArray("0007") << "7";
    QTest::newRow("Rab empty") << "edtTolerancia"
                               << "" << 38 << QByteArray("0000") << "";
}

void TestSettings::typedValues()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(int, offset);
    QFETCH(QByteArray, field);
    QFETCH(QString, shownAfter);

    WindowUnderTest t;
    auto *line = t.find<QLineEdit>(edit.toLatin1());
    line->setText(typed);
    const auto record = t.window().montarConfig();
    QVERIFY(record);
    QCOMPARE(record->mid(offset, field.size()), field);
    // Checked after montarConfig on purpose, since that call is what may rewrite the edit.
    QCOMPARE(line->text(), shownAfter);

    // And back: the record shows its value.
    WindowUnderTest other;
    other.window().carregarConfig(*record);
    QCOMPARE(other.window().montarConfig().value(), *record);
}

// ---- Files ---------------------------------------------------------------------------------

void TestSettings::saveThenLoadRestoresEveryControl()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("repetidora.bk");

    WindowUnderTest saving;
    saving.window().carregarConfig(kDistinct);
    // The queued name is the answer to the next file dialog; with an empty queue the dialog counts
    // as cancelled (see cancelledDialogsDoNothing).
    saving.dialogs.fileNames << path;
    saving.window().btSalvarConfigArquivoClick();
    QCOMPARE(saving.dialogs.messages,
             QStringList{QStringLiteral("Configuraçoes Salvas em Arquivo!\n\n") + path});
    QVERIFY(saving.dialogs.errors.isEmpty());
    QVERIFY(consoleText(saving).contains(QString::fromLatin1(kDistinct)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 55 bytes make 19 groups of four, so the file is 76 base64 characters, the last two of them
    // "=", followed by one line end.
    QCOMPARE(file.readAll(), kDistinct.toBase64() + "\r\n");

    WindowUnderTest loading;
    // Old text is put in first to prove that a successful load clears the console: the exact
    // comparison below has no room for it.
    loading.window().link()->console()->append("old output\r\n");
    loading.dialogs.fileNames << path;
    loading.window().menuCarregarArquivoClick();
    QVERIFY(loading.dialogs.errors.isEmpty());
    QCOMPARE(loading.window().montarConfig().value(), kDistinct);
    QCOMPARE(consoleText(loading), QStringLiteral("Novas Configs Carregadas de Arq:\r\n") +
                                       QString::fromLatin1(kDistinct) + QStringLiteral("\r\n"));
    QCOMPARE(loading.find<QLineEdit>("edtIndicativo")->text(), QStringLiteral("PY2ABC"));
    QCOMPARE(loading.find<QLineEdit>("edtSenha")->text(), QStringLiteral("9182"));
}

void TestSettings::badFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray()
                           << "não contém uma configuração completa: tem 0 dos 55 caracteres";
    QTest::newRow("junk only") << QByteArray("!!!! ??\r\n") << "Invalid stream operation.";
    // Chopping the two "=" leaves 74 characters: 18 whole groups, which give 54 bytes, and two
    // characters over. That incomplete group is dropped, not completed, so the record is one
    // character short.
    QTest::newRow("padding removed: 54 characters") << kDistinct.toBase64().chopped(2) + "\r\n"
                                                    << "não contém uma configuração completa: tem "
                                                       "54 dos 55 caracteres";
    QTest::newRow("a field that does not convert")
        << withField(kDistinct, 12, "G5").toBase64() + "\r\n"
        << "G5";
}

void TestSettings::badFileChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath("ruim.bk");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes; otherwise the window could read an empty or partial
    // file.
    file.close();

    WindowUnderTest t;
    const QByteArray before = t.window().montarConfig().value();
    t.dialogs.fileNames << path;
    t.window().btAbrirConfigSalvaClick();
    QCOMPARE(t.dialogs.errors.size(), 1);
    QVERIFY2(t.dialogs.errors[0].contains(error), qPrintable(t.dialogs.errors[0]));
    // File errors end up in the error list with this closing line, apart from the plain messages
    // used for refused passwords.
    QVERIFY(t.dialogs.errors[0].endsWith("Press Abort to kill the program."));
    QCOMPARE(t.window().montarConfig().value(), before);
}

void TestSettings::longerFileAppliesFirst55()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("longo.bk");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Split over lines and spaced, as a hand-edited file may be.
    const QByteArray encoded = (kDistinct + "EXTRA").toBase64();
    // 60 bytes encode to 80 characters without padding. The cut after 30 falls inside a group of
    // four (7 groups and 2 characters), so the decoder has to skip the line end and blanks in
    // mid-group.
    file.write(encoded.left(30) + "\r\n  " + encoded.mid(30) + "\r\n");
    file.close();

    WindowUnderTest t;
    t.dialogs.fileNames << path;
    t.window().menuCarregarArquivoClick();
    QVERIFY(t.dialogs.errors.isEmpty());
    QCOMPARE(t.window().montarConfig().value(), kDistinct);
    // The console shows all the file held.
    QCOMPARE(t.window().link()->console()->text(),
             "Novas Configs Carregadas de Arq:\r\n" + QString::fromLatin1(kDistinct) + "EXTRA\r\n");
}

void TestSettings::cancelledDialogsDoNothing()
{
    QTemporaryDir dir;
    WindowUnderTest t;
    t.window().link()->console()->append("boot output\r\n");

    t.window().btAbrirConfigSalvaClick(); // cancelled: no name
    // A chosen name with no file behind it is treated like a cancel: no error is reported, and the
    // console is not cleared.
    t.dialogs.fileNames << dir.filePath("nao-existe.bk");
    t.window().menuCarregarArquivoClick(); // a name that is not a file
    QCOMPARE(consoleText(t), QStringLiteral("boot output\r\n"));

    // A save, then a cancelled save: nothing more is written.
    t.dialogs.fileNames << dir.filePath("a.bk");
    t.window().menuSalvarArquivoClick();
    QCOMPARE(t.dialogs.messages.size(), 1);
    // Changing the password makes a second write detectable: had the cancelled save reused the
    // earlier name, a.bk would now hold 5555.
    t.find<QLineEdit>("edtSenha")->setText("5555");
    t.window().btSalvarConfigArquivoClick();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.bk"});
    QFile file(dir.filePath("a.bk"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(colvetra::configfile::decodeLenient(file.readAll()), defaultRecord55());
    QCOMPARE(t.dialogs.messages.size(), 1);
    QVERIFY(t.dialogs.errors.isEmpty());
}

void TestSettings::saveRefusedByPassword()
{
    QTemporaryDir dir;
    WindowUnderTest t;
    t.find<QLineEdit>("edtSenha")->setText("12");
    t.dialogs.fileNames << dir.filePath("b.bk");
    t.window().btSalvarConfigArquivoClick();
    QCOMPARE(t.dialogs.messages,
             QStringList{QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!")});
    // The record is built before anything is written, so a refused password leaves no empty file
    // behind.
    QVERIFY(!QFile::exists(dir.filePath("b.bk")));
}

void TestSettings::failedSave()
{
    QTemporaryDir dir;
    WindowUnderTest t;
    // The folders in this path do not exist and are not created, so the file cannot be opened for
    // writing. The failure must give one error and no "saved" message.
    t.dialogs.fileNames << dir.filePath("pasta/que/nao/existe.bk");
    t.window().menuSalvarArquivoClick();
    QCOMPARE(t.dialogs.errors.size(), 1);
    QVERIFY(t.dialogs.messages.isEmpty());
}

// Supplies main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
