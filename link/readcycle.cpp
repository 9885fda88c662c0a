#include "readcycle.h"

#include "consolebuffer.h"
#include "error.h"
#include "pulsoreset.h"
#include "record.h"
#include "serialport.h"

namespace colvetra {

namespace {
// The board's boot output is only searched once there is more than this much of it.
constexpr qsizetype kMinConsoleLength = 50;
// The board prints its record among its second to fifth boot lines.
constexpr int kFirstRow = 1;
constexpr int kLastRow = 4;
constexpr int kGiveUpAfter = 4; // ticks without a record

// Leading and trailing blanks and control characters (codes up to 32) removed.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

ReadCycle::ReadCycle(SerialPort *port, ConsoleBuffer *console, QObject *parent)
    : QObject(parent), m_port(port), m_console(console), m_connect(this)
{
    m_connect.setObjectName(QStringLiteral("connect"));
    m_connect.setInterval(1000);
    connect(&m_connect, &QTimer::timeout, this, &ReadCycle::connectTimer);
}

void ReadCycle::start(const QString &device)
{
    emit statusCaption(QStringLiteral("Lendo.."));
    m_configRecebida.clear();
    m_console->clear();
    m_port->setDevice(device);
    m_port->open(); // an Error leaves everything else as it was
    pulsoReset(*m_port);
    m_tentativas = 0;
    m_applyErrorShown = false;
    m_connect.start();
    m_running = true;
    emit statusVisible(true);
    emit buttonsEnabled(false);
}

void ReadCycle::connectTimer()
{
    if (!m_running)
        return;
    ++m_tentativas;
    bool gaveUp = false;
    if (m_tentativas > kGiveUpAfter) {
        m_tentativas = 0;
        m_port->close();
        finish();
        // Ordinarily empty; a record that failed to apply stays on view.
        m_console->setText(m_configRecebida);
        gaveUp = true;
    }
    if (m_console->length() > kMinConsoleLength) {
        for (int row = kFirstRow; row <= kLastRow; ++row) {
            if (!m_console->rowExists(row))
                continue;
            const QString line = m_console->row(row);
            if (line.size() == record::kLength)
                m_configRecebida = trimBlanks(line);
        }
    }
    // The message box is modal and the timer ticks on behind it: the state is settled first.
    if (gaveUp) {
        applyFound();
        emit message(QStringLiteral("Sem comunicação com a controladora nesta porta serial!\n"
                                    "Verifique as conexões usb/serial, verifique se ela está "
                                    "ligada e verifique se a porta de conexão é a correta.\n\n"
                                    "Porta Utilizada: ") +
                     m_port->device());
        return;
    }
    applyFound();
}

void ReadCycle::portFailed(const QString &reason)
{
    if (!m_running)
        return; // the window reports failures of the idle port
    m_tentativas = 0;
    m_port->close();
    finish();
    emit message(reason);
}

void ReadCycle::finish()
{
    m_running = false;
    emit statusVisible(false);
    emit buttonsEnabled(true);
    m_connect.stop();
}

// A record whose field does not convert leaves the cycle waiting: later ticks count on to
// the give-up. The user hears of it once, not at every tick.
void ReadCycle::applyFound()
{
    if (m_configRecebida.size() != record::kLength)
        return;
    try {
        if (apply)
            apply(m_configRecebida.toLatin1());
    } catch (const Error &e) {
        if (!m_applyErrorShown) {
            m_applyErrorShown = true;
            // Shown after the tick: a timer does not tick again while its own handler waits
            // on a modal box, and the cycle must count on to its give-up behind this one.
            QMetaObject::invokeMethod(
                this, [this, text = e.text()] { emit message(text); }, Qt::QueuedConnection);
        }
        return;
    }
    m_tentativas = 0;
    m_port->close();
    if (m_running)
        finish();
}

} // namespace colvetra
