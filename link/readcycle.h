#pragma once

// "Ler Placa": the board is not asked for its settings. It is restarted with the reset pulse
// and prints its configuration record as one of its boot lines; once a second the console's
// second to fifth rows are searched for a line of exactly the record's length.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace colvetra {

class ConsoleBuffer;
class SerialPort;

class ReadCycle : public QObject {
    Q_OBJECT
public:
    ReadCycle(SerialPort *port, ConsoleBuffer *console, QObject *parent = nullptr);

    // Applies a found record to the window; throws Error when a field does not convert.
    std::function<void(const QByteArray &record)> apply;

    // Starts the cycle on the named port. When the port does not open, the Error propagates
    // after statusCaption("Lendo..") and nothing else has happened.
    void start(const QString &device);
    // One tick of the "connect" timer (every 1000 ms while the cycle runs).
    void connectTimer();
    // The port failed while open: ends a running cycle and reports the reason once.
    void portFailed(const QString &reason);

    bool isRunning() const { return m_running; }
    int tentativas() const { return m_tentativas; }
    QString configRecebida() const { return m_configRecebida; }
    QTimer *connectClock() { return &m_connect; } // object name "connect"

signals:
    void statusCaption(const QString &caption); // the status label's caption
    void statusVisible(bool visible);           // the status label
    void buttonsEnabled(bool enabled);          // both action buttons
    void message(const QString &text);

private:
    void finish();
    void applyFound();

    SerialPort *m_port;
    ConsoleBuffer *m_console;
    QTimer m_connect; // a child, so the window finds it by name
    int m_tentativas = 0;
    QString m_configRecebida;
    bool m_running = false;
    bool m_applyErrorShown = false;
};

} // namespace colvetra
