#include "readcycle.h"

#include "consolebuffer.h"
#include "error.h"
#include "pulsoreset.h"
#include "remoteserialport.h"
#include "serialport.h"

namespace colvetra {

namespace {
// A board behind a network server has no USB cable of the operator's to check.
QString silentBoardText(const QString &device)
{
    if (RemoteSerialPort::isAddress(device)) {
        return QStringLiteral("Sem comunicação com a controladora nesta porta remota!\n"
                              "O servidor aceitou a conexão, mas a placa não respondeu: verifique "
                              "com quem administra o servidor se a placa está ligada e conectada "
                              "à porta serial que ele compartilha.\n\n"
                              "Porta Utilizada: ") +
               device;
    }
    return QStringLiteral("Sem comunicação com a controladora nesta porta serial!\n"
                          "Verifique as conexões usb/serial, verifique se ela está "
                          "ligada e verifique se a porta de conexão é a correta.\n\n"
                          "Porta Utilizada: ") +
           device;
}
} // namespace

ReadCycle::ReadCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
                     QObject *parent)
    : BoardCycle(port, console, timing, parent), m_connect(this)
{
    m_connect.setObjectName(QStringLiteral("connect"));
    m_connect.setInterval(m_timing.tickMs);
    connect(&m_connect, &QTimer::timeout, this, &ReadCycle::connectTimer);
}

void ReadCycle::start(const QString &device)
{
    if (m_phase != Phase::Idle)
        return;
    m_configRecebida.clear();
    m_applyErrorShown = false;
    m_console->clear();
    m_phase = Phase::Opening;
    try {
        openPort(device, [this] { begin(); });
    } catch (const Error &) {
        m_phase = Phase::Idle;
        throw;
    }
    setRunning(true);
}

void ReadCycle::begin()
{
    pulsoReset(*m_port, m_timing.resetPulseMs);
    m_ticks = 0;
    m_phase = Phase::Waiting;
    m_connect.start();
}

void ReadCycle::connectTimer()
{
    if (m_phase != Phase::Waiting)
        return;
    ++m_ticks;
    // A record complete by the last tick counts, rather than being applied behind a message
    // that says the board did not answer.
    const QString found = recordAmongBootLines();
    if (!found.isEmpty())
        m_configRecebida = found;
    if (applyFound())
        return;
    if (m_ticks > m_timing.giveUpAfter) {
        m_ticks = 0;
        m_port->close();
        finish();
        // Ordinarily empty; a record that did not convert stays on view.
        m_console->setText(m_configRecebida);
        emit failed(silentBoardText(m_port->device()));
    }
}

void ReadCycle::portFailed(const QString &reason)
{
    if (m_phase == Phase::Idle)
        return;
    m_ticks = 0;
    m_port->close();
    finish();
    emit failed(reason);
}

void ReadCycle::finish()
{
    m_phase = Phase::Idle;
    m_connect.stop();
    setRunning(false);
}

// A record whose field does not convert leaves the cycle waiting: later ticks count on to
// the give-up. The user hears of it once, not at every tick.
bool ReadCycle::applyFound()
{
    if (m_configRecebida.size() != record::kLength)
        return false;
    const QByteArray text = m_configRecebida.toLatin1();
    record::Values values;
    try {
        values = record::parse(text);
    } catch (const Error &e) {
        if (!m_applyErrorShown) {
            m_applyErrorShown = true;
            emit failed(e.text());
        }
        return false;
    }
    m_ticks = 0;
    m_port->close();
    finish();
    emit recordRead(text, values);
    return true;
}

} // namespace colvetra
