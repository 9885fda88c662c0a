#pragma once

// "Gravar Placa": restart the board, send "[" at the second tick, wait for "RXCfgOK" in any
// letter case, send the 55-character record, and two seconds later restart the board again
// and close the port.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace colvetra {

class ConsoleBuffer;
class SerialPort;

class WriteCycle : public QObject {
    Q_OBJECT
public:
    WriteCycle(SerialPort *port, ConsoleBuffer *console, QObject *parent = nullptr);

    // Builds the record from the window; nothing when the window refuses (it has told the
    // user why).
    std::function<std::optional<QByteArray>()> build;

    void start(const QString &device);
    // One tick of "gravarConf": 2000 ms before the first tick after start-up, 1000 ms after.
    void gravarConfTimer();
    // The one tick of "disconnect", two seconds after the record or the give-up.
    void disconnectTimer();
    void portFailed(const QString &reason);

    bool isRunning() const { return m_running; }
    int tentativas() const { return m_tentativas; }
    QTimer *gravarConfClock() { return &m_gravarConf; } // object name "gravarConf"
    QTimer *disconnectClock() { return &m_disconnect; } // object name "disconnect"

signals:
    void statusCaption(const QString &caption);
    void statusVisible(bool visible);  // the status label
    void buttonsEnabled(bool enabled); // both action buttons
    void message(const QString &text);

private:
    void endSoon();

    SerialPort *m_port;
    ConsoleBuffer *m_console;
    QTimer m_gravarConf;
    QTimer m_disconnect;
    int m_tentativas = 0;
    bool m_running = false; // from start until the end step has run
};

} // namespace colvetra
