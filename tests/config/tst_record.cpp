// The configuration record both ways: the window's values to the 55 characters and back.

#include "errorof.h"
#include "record.h"

#include <QTest>

#include <algorithm>
#include <functional>

using namespace colvetra;
using record::Value;
using record::Values;

namespace {

// The record of a window with every control at its default and the password 4826.
QByteArray defaultRecord()
{
    return QByteArray("00") + QByteArray(10, ' ') + "10" + "5" + "3" + "0" + "10" + "1" + "0" +
           "01" + "0" + "06" + "02" + "0" + "06" + "0" + "0" + "0" + "0" + "180" + "0500" + "030" +
           "4826" + "0" + "0" + "1" + "1" + "1" + "0";
}

int indexOf(const QByteArray &setting)
{
    const int i = record::fieldIndex(setting.constData());
    if (i < 0)
        qFatal("no field for %s", setting.constData());
    return i;
}

void set(Values &values, const char *setting, int number, const QString &text = QString())
{
    values[indexOf(setting)] = Value{number, text};
}

// The window's defaults, field by field, as the window would hand them over.
Values defaults()
{
    Values v;
    set(v, "chkBeacon", 0);
    set(v, "chkReproduzirBeaconNoLink", 0);
    set(v, "edtIndicativo", 0, "");
    set(v, "intervaloBeacon", 10);
    set(v, "cmbTomCW", 5);
    set(v, "cmbVelocidadeCW", 3);
    set(v, "chkTocarVoiceID", 0);
    set(v, "duracaoVoiceID", 10);
    set(v, "radVoiceIDHIGH", 1);
    set(v, "cmbSeqVoiceID", 0);
    set(v, "cmbBeepRX", 1);
    set(v, "chkBeepRotativoNoRX", 0);
    set(v, "intervaloTrocaBeepRX", 6);
    set(v, "cmbBeepLink", 2);
    set(v, "chkBeepRotativoLink", 0);
    set(v, "intervaloTrocaBeepLink", 6);
    set(v, "chkTocarBeepNoLink", 0);
    set(v, "RadOpLinkDuplex", 0);
    set(v, "cmbCOSRX", 0);
    set(v, "cmbCOSLINK", 0);
    set(v, "duracaoTOT", 180);
    set(v, "edtTolerancia", 500, "500");
    set(v, "duracaoCooler", 30);
    set(v, "edtSenha", 0, "4826");
    set(v, "chkRptDesabilitado", 0);
    set(v, "chkRadioLinkDesabilitado", 0);
    set(v, "chkEsconderDTMF", 1);
    set(v, "chkAlarmeDesabilitado", 1);
    set(v, "chkTocarBeepNoBeacon", 1);
    set(v, "chkSaidaLogica", 0);
    return v;
}

QByteArray patched(int offset, const QByteArray &patch)
{
    QByteArray r = defaultRecord();
    if (offset + patch.size() > r.size())
        r.resize(offset + patch.size());
    r.replace(offset, patch.size(), patch);
    return r;
}

bool printableAscii(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

} // namespace

class TstRecord : public QObject {
    Q_OBJECT
private slots:
    void tableCoversRecord();
    void defaultRecordIsBuilt_data();
    void defaultRecordIsBuilt();
    void defaultRecordParses();
    void parses_data();
    void parses();
    void parseRefuses_data();
    void parseRefuses();
    void builds_data();
    void builds();
    void buildRefuses_data();
    void buildRefuses();
    void passwordIsCheckedFirst();
    void rebuilds_data();
    void rebuilds();
};

void TstRecord::tableCoversRecord()
{
    const auto &fields = record::fields();
    int next = 0;
    for (int i = 0; i < record::kFieldCount; ++i) {
        QCOMPARE(fields[i].offset, next);
        QVERIFY(fields[i].width > 0);
        QCOMPARE(record::fieldIndex(fields[i].setting), i);
        QVERIFY(QString::fromUtf8(fields[i].label).size() > 0);
        next += fields[i].width;
    }
    QCOMPARE(next, record::kLength);
    QCOMPARE(record::fieldIndex("radVoiceIDLOW"), -1);
    QCOMPARE(record::fieldIndex("Label1"), -1);
}

void TstRecord::defaultRecordIsBuilt_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // Written out position by position so a shifted field shows where it went wrong.
    const QList<QPair<int, QByteArray>> pieces = {
        {0, "0"},   {1, "0"},   {2, "          "}, {12, "10"},   {14, "5"},   {15, "3"},
        {16, "0"},  {17, "10"}, {19, "1"},         {20, "0"},    {21, "01"},  {23, "0"},
        {24, "06"}, {26, "02"}, {28, "0"},         {29, "06"},   {31, "0"},   {32, "0"},
        {33, "0"},  {34, "0"},  {35, "180"},       {38, "0500"}, {42, "030"}, {45, "4826"},
        {49, "0"},  {50, "0"},  {51, "1"},         {52, "1"},    {53, "1"},   {54, "0"},
    };
    for (const auto &piece : pieces)
        QTest::addRow("offset %d", piece.first) << piece.first << piece.second;
}

void TstRecord::defaultRecordIsBuilt()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    const QByteArray built = record::build(defaults());
    QCOMPARE(built.size(), record::kLength);
    QCOMPARE(built, defaultRecord());
    QCOMPARE(built.mid(offset, expected.size()), expected);
}

void TstRecord::defaultRecordParses()
{
    const QByteArray r = defaultRecord();
    QCOMPARE(r.size(), 55);
    const Values parsed = record::parse(r);
    const Values expected = defaults();
    for (int i = 0; i < record::kFieldCount; ++i) {
        QVERIFY2(parsed[i] == expected[i], record::fields()[i].setting);
    }
}

void TstRecord::parses_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    QTest::newRow("flag 7 checks") << 0 << QByteArray("7") << QByteArray("chkBeacon") << 1 << "";
    QTest::newRow("flag 9 checks")
        << 54 << QByteArray("9") << QByteArray("chkSaidaLogica") << 1 << "";
    QTest::newRow("flag 0 unchecks")
        << 51 << QByteArray("0") << QByteArray("chkEsconderDTMF") << 0 << "";
    QTest::newRow("choice 2 at 19 is LOW")
        << 19 << QByteArray("2") << QByteArray("radVoiceIDHIGH") << 0 << "";
    QTest::newRow("choice 0 at 19 is LOW")
        << 19 << QByteArray("0") << QByteArray("radVoiceIDHIGH") << 0 << "";
    QTest::newRow("choice letter at 19 is LOW, no conversion")
        << 19 << QByteArray("x") << QByteArray("radVoiceIDHIGH") << 0 << "";
    QTest::newRow("choice 1 at 32 is two-way link")
        << 32 << QByteArray("1") << QByteArray("RadOpLinkDuplex") << 1 << "";
    QTest::newRow("choice 7 at 32 is conventional")
        << 32 << QByteArray("7") << QByteArray("RadOpLinkDuplex") << 0 << "";
    QTest::newRow("callsign trimmed, case kept")
        << 2 << QByteArray("  py0xyz  ") << QByteArray("edtIndicativo") << 0 << "py0xyz";
    QTest::newRow("callsign inner blank kept")
        << 2 << QByteArray("PY0 XYZ   ") << QByteArray("edtIndicativo") << 0 << "PY0 XYZ";
    QTest::newRow("callsign control characters trimmed")
        << 2 << QByteArray("\tPY0XYZ\r\n ") << QByteArray("edtIndicativo") << 0 << "PY0XYZ";
    QTest::newRow("callsign read as Latin-1") << 2
                                              << QByteArray("\xc7"
                                                            "A        ")
                                              << QByteArray("edtIndicativo") << 0 << "ÇA";
    QTest::newRow("Rab 0075 is 75")
        << 38 << QByteArray("0075") << QByteArray("edtTolerancia") << 75 << "75";
    QTest::newRow("Rab in hex") << 38 << QByteArray("$1F4") << QByteArray("edtTolerancia") << 500
                                << "500";
    QTest::newRow("Rab negative") << 38 << QByteArray("-099") << QByteArray("edtTolerancia") << -99
                                  << "-99";
    QTest::newRow("blank before digit at 12")
        << 12 << QByteArray(" 7") << QByteArray("intervaloBeacon") << 7 << "";
    QTest::newRow("tab before digit at 12")
        << 12 << QByteArray("\t7") << QByteArray("intervaloBeacon") << 7 << "";
    QTest::newRow("hex $F at 12") << 12 << QByteArray("$F") << QByteArray("intervaloBeacon") << 15
                                  << "";
    QTest::newRow("hex 0xF in TOT")
        << 35 << QByteArray("0xF") << QByteArray("duracaoTOT") << 15 << "";
    QTest::newRow("hex xFF in TOT")
        << 35 << QByteArray("xFF") << QByteArray("duracaoTOT") << 255 << "";
    QTest::newRow("octal &7 at 12")
        << 12 << QByteArray("&7") << QByteArray("intervaloBeacon") << 7 << "";
    QTest::newRow("binary %1 in RX beep")
        << 21 << QByteArray("%1") << QByteArray("cmbBeepRX") << 1 << "";
    QTest::newRow("binary %11 in cooler")
        << 42 << QByteArray("%11") << QByteArray("duracaoCooler") << 3 << "";
    QTest::newRow("negative RX beep")
        << 21 << QByteArray("-1") << QByteArray("cmbBeepRX") << -1 << "";
    QTest::newRow("negative TOT") << 35 << QByteArray("-12") << QByteArray("duracaoTOT") << -12
                                  << "";
    QTest::newRow("interval below its limits")
        << 12 << QByteArray("00") << QByteArray("intervaloBeacon") << 0 << "";
    QTest::newRow("TOT above its limits")
        << 35 << QByteArray("999") << QByteArray("duracaoTOT") << 999 << "";
    QTest::newRow("list index beyond its items")
        << 20 << QByteArray("9") << QByteArray("cmbSeqVoiceID") << 9 << "";
    QTest::newRow("beep index beyond its items")
        << 26 << QByteArray("99") << QByteArray("cmbBeepLink") << 99 << "";
    QTest::newRow("password verbatim")
        << 45 << QByteArray("12a4") << QByteArray("edtSenha") << 0 << "12a4";
    QTest::newRow("password with blanks kept")
        << 45 << QByteArray(" 12 ") << QByteArray("edtSenha") << 0 << " 12 ";
    QTest::newRow("bytes after 55 ignored")
        << 55 << QByteArray("xyz\r\n") << QByteArray("chkSaidaLogica") << 0 << "";
}

void TstRecord::parses()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, setting);
    QFETCH(int, number);
    QFETCH(QString, text);

    const Values values = record::parse(patched(offset, patch));
    const int target = indexOf(setting);
    QCOMPARE(values[target].number, number);
    QCOMPARE(values[target].text, text);
    // Nothing else moves: a field read at the wrong place would show here.
    const Values expected = defaults();
    for (int i = 0; i < record::kFieldCount; ++i) {
        if (i != target)
            QVERIFY2(values[i] == expected[i], record::fields()[i].setting);
    }
}

void TstRecord::parseRefuses_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");

    QTest::newRow("letter in a number field")
        << patched(12, "G0")
        << "\"G0\" não é um número inteiro válido (Intervalo da identificação, posição 12 do "
           "registro).";
    QTest::newRow("trailing blank in a 2-wide field")
        << patched(12, "1 ")
        << "\"1 \" não é um número inteiro válido (Intervalo da identificação, posição 12 do "
           "registro).";
    QTest::newRow("prefix alone in a 2-wide field")
        << patched(24, "0x")
        << "\"0x\" não é um número inteiro válido (Intervalo do bip rotativo (RX), posição 24 do "
           "registro).";
    QTest::newRow("binary digit 2")
        << patched(21, "%2")
        << "\"%2\" não é um número inteiro válido (Bip de cortesia (RX), posição 21 do registro).";
    QTest::newRow("letter in a flag")
        << patched(0, "x")
        << "\"x\" não é um número inteiro válido (Ativar Identificação, posição 0 do registro).";
    QTest::newRow("blank flag")
        << patched(54, " ")
        << "\" \" não é um número inteiro válido (Saída Lógica Ativa, posição 54 do registro).";
    QTest::newRow("sign as a flag")
        << patched(16, "+")
        << "\"+\" não é um número inteiro válido (Módulo Voice-ID, posição 16 do registro).";
    QTest::newRow("control byte in a flag")
        << patched(50, QByteArray("\0", 1))
        << "\"\\x00\" não é um número inteiro válido (Rádio Link Desabilitado, posição 50 do "
           "registro).";
    QTest::newRow("letter in Rab")
        << patched(38, "05O0")
        << "\"05O0\" não é um número inteiro válido (Rab:, posição 38 do registro).";
    QTest::newRow("blank Rab")
        << patched(38, "    ")
        << "\"    \" não é um número inteiro válido (Rab:, posição 38 do registro).";
    QTest::newRow("bad field late in the record")
        << patched(42, "3O0")
        << "\"3O0\" não é um número inteiro válido (Cooler:, posição 42 do registro).";
    QTest::newRow("first bad field is named") << patched(12, "G0").replace(35, 3, "zzz")
                                              << "\"G0\" não é um número inteiro válido "
                                                 "(Intervalo da identificação, posição 12 do "
                                                 "registro).";
    QTest::newRow("54 characters")
        << defaultRecord().left(54)
        << "O registro de configuração está incompleto: tem 54 dos 55 caracteres.";
    QTest::newRow("empty") << QByteArray()
                           << "O registro de configuração está incompleto: tem 0 dos 55 "
                              "caracteres.";
}

void TstRecord::parseRefuses()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, message);
    QCOMPARE(errorOf([&] { record::parse(record); }), message);
}

void TstRecord::builds_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("flag checked") << QByteArray("chkBeacon") << 1 << "" << QByteArray("1");
    QTest::newRow("flag any non-zero")
        << QByteArray("chkTocarVoiceID") << 7 << "" << QByteArray("1");
    QTest::newRow("flag unchecked")
        << QByteArray("chkAlarmeDesabilitado") << 0 << "" << QByteArray("0");
    QTest::newRow("voice-ID LOW") << QByteArray("radVoiceIDHIGH") << 0 << "" << QByteArray("0");
    QTest::newRow("two-way link") << QByteArray("RadOpLinkDuplex") << 1 << "" << QByteArray("1");
    QTest::newRow("callsign upper-cased and padded")
        << QByteArray("edtIndicativo") << 0 << "py0xyz" << QByteArray("PY0XYZ    ");
    QTest::newRow("callsign of ten")
        << QByteArray("edtIndicativo") << 0 << "pp5abc/qrp" << QByteArray("PP5ABC/QRP");
    QTest::newRow("callsign: only a to z change")
        << QByteArray("edtIndicativo") << 0 << "a~z{}`@" << QByteArray("A~Z{}`@   ");
    QTest::newRow("callsign with blanks kept")
        << QByteArray("edtIndicativo") << 0 << " py 0" << QByteArray(" PY 0     ");
    QTest::newRow("callsign empty")
        << QByteArray("edtIndicativo") << 0 << "" << QByteArray(10, ' ');
    QTest::newRow("interval padded")
        << QByteArray("intervaloBeacon") << 5 << "" << QByteArray("05");
    QTest::newRow("TOT padded to three")
        << QByteArray("duracaoTOT") << 7 << "" << QByteArray("007");
    QTest::newRow("cooler zero") << QByteArray("duracaoCooler") << 0 << "" << QByteArray("000");
    QTest::newRow("TOT above its limits written as is")
        << QByteArray("duracaoTOT") << 999 << "" << QByteArray("999");
    QTest::newRow("list index beyond its items written as is")
        << QByteArray("cmbCOSRX") << 7 << "" << QByteArray("7");
    QTest::newRow("beep 20") << QByteArray("cmbBeepRX") << 20 << "" << QByteArray("20");
    QTest::newRow("no beep") << QByteArray("cmbBeepLink") << 0 << "" << QByteArray("00");
    QTest::newRow("Rab 500") << QByteArray("edtTolerancia") << 0 << "500" << QByteArray("0500");
    QTest::newRow("Rab 75") << QByteArray("edtTolerancia") << 0 << "75" << QByteArray("0075");
    QTest::newRow("Rab empty") << QByteArray("edtTolerancia") << 0 << "" << QByteArray("0000");
    QTest::newRow("Rab text, not number, is written")
        << QByteArray("edtTolerancia") << 123 << "007" << QByteArray("0007");
    QTest::newRow("Rab four digits")
        << QByteArray("edtTolerancia") << 0 << "9999" << QByteArray("9999");
    QTest::newRow("password verbatim")
        << QByteArray("edtSenha") << 0 << "0000" << QByteArray("0000");
    QTest::newRow("password printable")
        << QByteArray("edtSenha") << 0 << "1 a#" << QByteArray("1 a#");
}

void TstRecord::builds()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    Values values = defaults();
    set(values, setting.constData(), number, text);
    const QByteArray built = record::build(values);
    QCOMPARE(built.size(), record::kLength);
    QVERIFY(printableAscii(built));
    const record::Field &field = record::fields()[indexOf(setting)];
    QCOMPARE(built.mid(field.offset, field.width), expected);
    QByteArray rest = built;
    rest.replace(field.offset, field.width, defaultRecord().mid(field.offset, field.width));
    QCOMPARE(rest, defaultRecord());
}

void TstRecord::buildRefuses_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString password = record::passwordMessage();
    QCOMPARE(password, QStringLiteral("A senha DTMF deve ser de 4 dígitos numéricos!"));
    QTest::newRow("password of three") << QByteArray("edtSenha") << 0 << "123" << password;
    QTest::newRow("password of five") << QByteArray("edtSenha") << 0 << "12345" << password;
    QTest::newRow("password empty") << QByteArray("edtSenha") << 0 << "" << password;
    QTest::newRow("password with an accent") << QByteArray("edtSenha") << 0 << "12é4" << password;
    QTest::newRow("password with a tab") << QByteArray("edtSenha") << 0 << "12\t4" << password;
    QTest::newRow("RX beep without a choice") << QByteArray("cmbBeepRX") << -1 << ""
                                              << "Escolha uma opção em \"Bip de cortesia (RX)\".";
    QTest::newRow("CW tone without a choice") << QByteArray("cmbTomCW") << -1 << ""
                                              << "Escolha uma opção em \"Tom CW\".";
    QTest::newRow("link polarity without a choice")
        << QByteArray("cmbCOSLINK") << -1 << ""
        << "Escolha uma opção em \"COR do rádio Link\".";
    QTest::newRow("list index too wide") << QByteArray("cmbTomCW") << 10 << ""
                                         << "\"Tom CW\" deve ficar entre 0 e 9 (valor: 10).";
    QTest::newRow("TOT too wide") << QByteArray("duracaoTOT") << 1000 << ""
                                  << "\"TOT:\" deve ficar entre 0 e 999 (valor: 1000).";
    QTest::newRow("negative interval")
        << QByteArray("intervaloBeacon") << -5 << ""
        << "\"Intervalo da identificação\" deve ficar entre 0 e 99 (valor: -5).";
    QTest::newRow("callsign of eleven") << QByteArray("edtIndicativo") << 0 << "PY0XYZ/QRPP"
                                        << "\"Indicativo\" aceita no máximo 10 caracteres.";
    QTest::newRow("callsign with an accent")
        << QByteArray("edtIndicativo") << 0 << "pyç"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    QTest::newRow("callsign with a tab")
        << QByteArray("edtIndicativo") << 0 << "PY\t0"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    QTest::newRow("callsign with DEL")
        << QByteArray("edtIndicativo") << 0 << "PY\x7f"
        << "\"Indicativo\" aceita apenas letras sem acento, algarismos e símbolos do teclado.";
    QTest::newRow("Rab negative") << QByteArray("edtTolerancia") << -99 << "-99"
                                  << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab of five digits") << QByteArray("edtTolerancia") << 12345 << "12345"
                                        << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab with a letter") << QByteArray("edtTolerancia") << 0 << "5a"
                                       << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab with a blank") << QByteArray("edtTolerancia") << 0 << " 50"
                                      << "\"Rab:\" deve ter de 0 a 4 algarismos.";
    QTest::newRow("Rab with a non-ASCII digit") << QByteArray("edtTolerancia") << 0 << "٥٠"
                                                << "\"Rab:\" deve ter de 0 a 4 algarismos.";
}

void TstRecord::buildRefuses()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, message);

    Values values = defaults();
    set(values, setting.constData(), number, text);
    QCOMPARE(errorOf([&] { record::build(values); }), message);
}

void TstRecord::passwordIsCheckedFirst()
{
    Values values = defaults();
    set(values, "cmbBeepRX", -1);
    set(values, "edtSenha", 0, "12");
    QCOMPARE(errorOf([&] { record::build(values); }), record::passwordMessage());
}

void TstRecord::rebuilds_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("rebuilt");

    QTest::newRow("defaults") << defaultRecord() << defaultRecord();
    QTest::newRow("flag 7 comes back as 1") << patched(0, "7") << patched(0, "1");
    QTest::newRow("choice 2 at 19 comes back as 0") << patched(19, "2") << patched(19, "0");
    QTest::newRow("Rab 0075 stays") << patched(38, "0075") << patched(38, "0075");
    QTest::newRow("Rab in hex written in decimal") << patched(38, "$1F4") << patched(38, "0500");
    QTest::newRow("hex written in decimal") << patched(12, "$F") << patched(12, "15");
    QTest::newRow("blank before digit") << patched(12, " 7") << patched(12, "07");
    QTest::newRow("callsign comes back upper case")
        << patched(2, "py0xyz    ") << patched(2, "PY0XYZ    ");
    QTest::newRow("callsign leading blanks dropped")
        << patched(2, "  PY0XYZ  ") << patched(2, "PY0XYZ    ");
    QTest::newRow("bytes after 55 dropped") << patched(55, "\r\nOK") << defaultRecord();
    const QByteArray everything = QByteArray("11") + "PY2ABC/QRP" + "99" + "9" + "8" + "1" + "59" +
                                  "1" + "2" + "20" + "1" + "99" + "19" + "1" + "01" + "1" + "1" +
                                  "1" + "1" + "253" + "9999" + "253" + "1234" + "111111";
    QTest::newRow("everything set") << everything << everything;
}

void TstRecord::rebuilds()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, rebuilt);
    QCOMPARE(record::build(record::parse(record)), rebuilt.left(record::kLength));
}

QTEST_APPLESS_MAIN(TstRecord)
#include "tst_record.moc"
