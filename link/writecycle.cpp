#include "writecycle.h"

#include "consolebuffer.h"
#include "error.h"
#include "pulsoreset.h"
#include "serialport.h"

namespace colvetra {

namespace {
constexpr int kSendBracketAt = 1; // "[" goes out at the second tick
constexpr int kGiveUpAfter = 4;   // ticks without the acknowledgement
} // namespace

WriteCycle::WriteCycle(SerialPort *port, ConsoleBuffer *console, QObject *parent)
    : QObject(parent), m_port(port), m_console(console), m_gravarConf(this), m_disconnect(this)
{
    m_gravarConf.setObjectName(QStringLiteral("gravarConf"));
    m_gravarConf.setInterval(2000); // only the first cycle after start-up waits this long
    m_disconnect.setObjectName(QStringLiteral("disconnect"));
    m_disconnect.setInterval(2000);
    connect(&m_gravarConf, &QTimer::timeout, this, &WriteCycle::gravarConfTimer);
    connect(&m_disconnect, &QTimer::timeout, this, &WriteCycle::disconnectTimer);
}

void WriteCycle::start(const QString &device)
{
    m_running = true;
    emit statusCaption(QStringLiteral("Gravando.."));
    emit statusVisible(true);
    m_console->clear();
    m_tentativas = 0;
    m_port->setDevice(device);
    try {
        m_port->open();
        m_tentativas = 0;
        pulsoReset(*m_port);
        m_gravarConf.start();
        emit buttonsEnabled(false);
    } catch (const Error &e) {
        // The buttons stay off until the tidy-up, so no cycle starts on the port before it.
        emit buttonsEnabled(false);
        m_disconnect.start();
        emit message(QStringLiteral("Erro ao tentar conectar-se com a porta serial ") + device +
                     QStringLiteral("\n\n") + e.text());
    }
}

void WriteCycle::gravarConfTimer()
{
    m_gravarConf.setInterval(1000);
    if (m_tentativas < kGiveUpAfter) {
        if (m_tentativas == kSendBracketAt)
            m_port->write(QByteArrayLiteral("["));
        ++m_tentativas;
        if (!m_console->contains(QStringLiteral("RXCfgOK"), Qt::CaseInsensitive))
            return;
        // Stopped before build(): its message box is modal and must not see another tick.
        m_gravarConf.stop();
        const std::optional<QByteArray> record = build ? build() : std::nullopt;
        if (!m_running)
            return; // the port failed while the window was asking
        if (record)
            m_port->write(*record);
        if (!m_running)
            return; // the port failed under the write and has told the user
        endSoon();
        // A port that fails under the write reports that itself, never a success.
        if (record && m_port->isOpen())
            emit message(QStringLiteral("Novas configurações gravadas!"));
        return;
    }
    endSoon();
    emit message(QStringLiteral("Sem comunicação na porta ") + m_port->device());
}

void WriteCycle::disconnectTimer()
{
    pulsoReset(*m_port);
    m_disconnect.stop();
    m_port->close();
    m_running = false;
    emit statusVisible(false);
    emit buttonsEnabled(true);
}

void WriteCycle::portFailed(const QString &reason)
{
    if (!m_running)
        return; // the window reports failures of the idle port
    m_gravarConf.stop();
    m_disconnect.stop();
    m_port->close();
    m_running = false;
    emit statusVisible(false);
    emit buttonsEnabled(true);
    emit message(reason);
}

// The record is out or the board did not answer: the board is restarted and the port
// closed two seconds later, whether or not the user has closed the message.
void WriteCycle::endSoon()
{
    m_gravarConf.stop();
    m_disconnect.start();
    emit statusVisible(false);
}

} // namespace colvetra
