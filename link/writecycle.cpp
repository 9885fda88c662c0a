#include "writecycle.h"

#include "backupfile.h"
#include "consolebuffer.h"
#include "error.h"
#include "portname.h"
#include "pulsoreset.h"
#include "serialport.h"
#include "settingsdiff.h"

#include <QDateTime>

namespace colvetra {

namespace {
constexpr int kSendBracketAt = 1; // "[" goes out at the second tick

QString withoutColon(const char *label)
{
    QString text = QString::fromUtf8(label);
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

// Each setting whose characters differ, with the window's name for it. A damaged byte may not
// convert, so the characters are shown as they are.
QString differences(const QByteArray &sent, const QByteArray &held)
{
    QStringList lines;
    for (const record::Field &field : record::fields()) {
        const QByteArray a = sent.mid(field.offset, field.width);
        const QByteArray b = held.mid(field.offset, field.width);
        if (a != b) {
            lines << QStringLiteral("%1: enviado \"%2\", a placa tem \"%3\"")
                         .arg(withoutColon(field.label), QString::fromLatin1(a),
                              QString::fromLatin1(b));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Which settings a write changed, in the window's words: "1 configuração mudou: TOT 180 →
// 200." or "Nenhuma configuração mudou.".
QString changesText(const QByteArray &before, const QByteArray &after)
{
    const QList<settingsdiff::Difference> changed =
        settingsdiff::between(record::parse(before), record::parse(after));
    if (changed.isEmpty())
        return QStringLiteral("Nenhuma configuração mudou.");
    // An empty callsign would leave a gap in the sentence.
    const auto shown = [](const record::Field &field, const record::Value &value) {
        const QString text = settingsdiff::windowValue(field, value);
        return text.isEmpty() ? QStringLiteral("(vazio)") : text;
    };
    QStringList items;
    for (const settingsdiff::Difference &d : changed) {
        const record::Field &field = record::fields()[std::size_t(d.field)];
        items << QStringLiteral("%1 %2 → %3")
                     .arg(settingsdiff::label(field), shown(field, d.older), shown(field, d.newer));
    }
    const QString count = changed.size() == 1
                              ? QStringLiteral("1 configuração mudou")
                              : QStringLiteral("%1 configurações mudaram").arg(changed.size());
    return count + QStringLiteral(": ") + items.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// Why a row the board showed as its record would not load back from a backup: a character
// that is not printable ASCII, or a field that does not parse. Empty when it is a record.
// Bytes that were not text show as "?", which a number field refuses.
QString notARecord(const QString &row)
{
    for (const QChar c : row) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QStringLiteral("Ela tem caracteres que não são texto ASCII.");
    }
    try {
        record::parse(row.toLatin1());
    } catch (const Error &e) {
        return e.text();
    }
    return QString();
}
} // namespace

WriteCycle::WriteCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
                       QObject *parent)
    : BoardCycle(port, console, timing, parent), m_gravarConf(this), m_disconnect(this),
      m_verify(this)
{
    m_gravarConf.setObjectName(QStringLiteral("gravarConf"));
    // Only the first cycle after start-up waits this long.
    m_gravarConf.setInterval(m_timing.firstTickMs);
    m_disconnect.setObjectName(QStringLiteral("disconnect"));
    m_disconnect.setInterval(m_timing.closingDelayMs);
    m_verify.setObjectName(QStringLiteral("verify"));
    m_verify.setInterval(m_timing.verifyDelayMs);
    connect(&m_gravarConf, &QTimer::timeout, this, &WriteCycle::gravarConfTimer);
    connect(&m_disconnect, &QTimer::timeout, this, &WriteCycle::disconnectTimer);
    connect(&m_verify, &QTimer::timeout, this, &WriteCycle::verifyTimer);
}

QString WriteCycle::backupPrefix(const QString &device)
{
    QString port = portname::shortName(device);
    return port.replace(QLatin1Char('/'), QLatin1Char('-'))
        .replace(QLatin1Char(':'), QLatin1Char('-'));
}

QString WriteCycle::backupName(const QString &device, const QDateTime &when)
{
    return backupPrefix(device) + QLatin1Char('-') +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".bk");
}

void WriteCycle::start(const QString &device)
{
    if (m_phase != Phase::Idle)
        return;
    m_console->clear();
    m_ticks = 0;
    m_device = device;
    m_sent.clear();
    m_held.clear();
    m_backupPath.clear();
    m_heldBefore.clear();
    m_unusableBackup.clear();
    m_phase = Phase::Opening;
    setRunning(true);
    try {
        openPort(device, [this] { begin(); });
    } catch (const Error &e) {
        // The tidy-up follows two seconds later; until then no cycle starts on the port.
        m_phase = Phase::Ending;
        m_disconnect.start();
        emit failed(QStringLiteral("Erro ao tentar conectar-se com a porta serial ") + device +
                    QStringLiteral("\n\n") + e.text());
    }
}

void WriteCycle::begin()
{
    m_ticks = 0;
    pulsoReset(*m_port, m_timing.resetPulseMs);
    m_phase = Phase::Requesting;
    m_gravarConf.start();
}

void WriteCycle::gravarConfTimer()
{
    if (m_phase != Phase::Requesting)
        return;
    m_gravarConf.setInterval(m_timing.tickMs);
    if (m_ticks >= m_timing.giveUpAfter) {
        endSoon();
        emit failed(QStringLiteral("Sem comunicação na porta ") + m_port->device());
        return;
    }
    if (m_ticks == kSendBracketAt) {
        if (!keepBackup())
            return;
        m_port->write(QByteArrayLiteral("["));
        if (m_phase != Phase::Requesting)
            return; // the port failed under the write and has told the user
    }
    ++m_ticks;
    if (!received().contains(QStringLiteral("RXCfgOK"), Qt::CaseInsensitive))
        return;
    // The acknowledgement may already be among the boot lines: then the record is the first
    // byte the board gets, and the backup is kept before it. So is a record the board printed
    // only after "[".
    if (!keepBackup())
        return;
    QByteArray record;
    try {
        if (!m_settings)
            throw Error(QStringLiteral("Nenhuma configuração a gravar."));
        record = record::buildForBoard(m_settings());
    } catch (const Error &e) {
        endSoon();
        emit refused(e.text());
        return;
    }
    m_port->write(record);
    if (m_phase != Phase::Requesting)
        return; // the port failed under the write and has told the user
    m_sent = record;
    endSoon();
}

// The record the board printed before anything was written to it goes to a file. When it
// cannot be kept, nothing is written: the board keeps its configuration. Until one is kept,
// it is looked for again before the record goes out, as a board that boots slowly prints it
// only after "[".
bool WriteCycle::keepBackup()
{
    if (!m_backupPath.isEmpty())
        return true;
    const QString found = recordAmongBootLines();
    if (found.size() != record::kLength)
        return true; // not shown (yet): the success message will say so
    // A row that does not load back is no backup; the success message will say so.
    m_unusableBackup = notARecord(found);
    if (!m_unusableBackup.isEmpty())
        return true;
    try {
        m_backupPath = backupfile::save(m_backupFolder,
                                        backupName(m_port->device(), QDateTime::currentDateTime()),
                                        found.toLatin1());
        m_heldBefore = found.toLatin1();
    } catch (const Error &e) {
        finish(Restart::Yes);
        emit refused(QStringLiteral("Nada foi gravado na placa: não foi possível guardar uma "
                                    "cópia de segurança da configuração que ela tem.\n\n") +
                     e.text());
        return false;
    }
    emit backupKept(m_backupPath);
    return true;
}

// The record is out, or nothing will be: the board is restarted and the port closed two
// seconds later.
void WriteCycle::endSoon()
{
    m_gravarConf.stop();
    m_phase = Phase::Ending;
    m_disconnect.start();
}

// Every end: no timer left, the port closed (the board restarted first when asked), idle.
void WriteCycle::finish(Restart restart)
{
    m_gravarConf.stop();
    m_disconnect.stop();
    m_verify.stop();
    if (restart == Restart::Yes)
        pulsoReset(*m_port, m_timing.resetPulseMs);
    m_port->close();
    m_phase = Phase::Idle;
    setRunning(false);
}

void WriteCycle::disconnectTimer()
{
    if (m_phase != Phase::Ending)
        return;
    if (m_sent.isEmpty()) {
        // Nothing was sent: the user has been told why already.
        finish(Restart::Yes);
        return;
    }
    m_disconnect.stop();
    pulsoReset(*m_port, m_timing.resetPulseMs);
    m_port->close();
    // The board finishes the restart of the close before it is restarted once more to print
    // what it now holds among its boot lines.
    m_phase = Phase::Restarting;
    m_ticks = 0;
    m_verify.setInterval(m_timing.verifyDelayMs);
    m_verify.start();
}

void WriteCycle::verifyTimer()
{
    if (m_phase == Phase::Restarting) {
        m_verify.stop();
        m_phase = Phase::Opening;
        try {
            openPort(m_device, [this] {
                pulsoReset(*m_port, m_timing.resetPulseMs);
                m_ticks = 0;
                m_phase = Phase::Verifying;
                m_verify.setInterval(m_timing.tickMs);
                m_verify.start();
            });
        } catch (const Error &e) {
            finish();
            emit refused(QStringLiteral("A configuração foi enviada, mas não foi possível "
                                        "conferir o que a placa guardou.\n\n") +
                         e.text());
        }
        return;
    }
    if (m_phase != Phase::Verifying)
        return;
    ++m_ticks;
    const QString found = recordAmongBootLines();
    if (found.size() == record::kLength) {
        verify(found);
        return;
    }
    if (m_ticks > m_timing.giveUpAfter) {
        finish();
        emit refused(QStringLiteral("A placa não confirmou a nova configuração.\n"
                                    "Depois de gravada, ela não mostrou configuração alguma "
                                    "ao reiniciar. Leia a placa (Ler Placa) para conferir o "
                                    "que ela guardou.\n\nPorta Utilizada: ") +
                     m_port->device());
    }
}

void WriteCycle::verify(const QString &found)
{
    finish();
    const QByteArray held = found.toLatin1();
    m_held = held;
    if (held == m_sent) {
        emit confirmed(successText());
        return;
    }
    emit refused(QStringLiteral("A placa não guardou a configuração enviada.\n"
                                "Ao reiniciar, ela mostrou outra configuração:\n\n") +
                 differences(m_sent, held) +
                 QStringLiteral("\n\nLeia a placa (Ler Placa) e grave novamente."));
}

QString WriteCycle::successText() const
{
    QString text = QStringLiteral("Novas configurações gravadas!");
    // What the board held comes from the backup: without one, what changed is unknown.
    if (!m_heldBefore.isEmpty())
        text += QLatin1Char('\n') + changesText(m_heldBefore, m_sent);
    if (!m_backupPath.isEmpty())
        text += QStringLiteral("\nCópia de segurança da configuração anterior: ") + m_backupPath;
    else if (!m_unusableBackup.isEmpty())
        text += QStringLiteral("\nNenhuma cópia de segurança utilizável foi feita: a "
                               "configuração que a placa mostrou não pôde ser lida.\n") +
                m_unusableBackup;
    else
        text += QStringLiteral("\nNenhuma cópia de segurança foi feita: a placa não mostrou "
                               "a configuração que tinha.");
    return text;
}

void WriteCycle::portFailed(const QString &reason)
{
    if (m_phase == Phase::Idle)
        return;
    finish();
    emit failed(reason);
}

} // namespace colvetra
