#pragma once

// "Ler Placa": the board is not asked for its settings. It is restarted with the reset pulse
// and prints its configuration record as one of its boot lines; once a second the second to
// fifth rows of what the port received are searched for a line of exactly the record's length.

#include "boardcycle.h"
#include "record.h"

#include <QTimer>

namespace colvetra {

class ReadCycle : public BoardCycle {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        Opening, // the port opens in the background
        Waiting, // ticking until the record shows or the give-up
    };

    ReadCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
              QObject *parent = nullptr);

    // Starts the cycle on the named port: the console is cleared, the port opened and the
    // board restarted. When the port does not open, the Error propagates and the cycle does
    // not start.
    void start(const QString &device);
    // One tick of the "connect" timer (every tick, 1000 ms on the board, while the cycle
    // waits).
    void connectTimer();
    void portFailed(const QString &reason) override;

    Phase phase() const { return m_phase; }
    QString configRecebida() const { return m_configRecebida; }
    QTimer *connectClock() { return &m_connect; } // object name "connect"

signals:
    // The board's record and the settings it holds.
    void recordRead(const QByteArray &record, const colvetra::record::Values &values);
    // The board did not answer, its record did not convert, or the port failed.
    void failed(const QString &text);

private:
    void begin();
    void finish();
    bool applyFound();

    Phase m_phase = Phase::Idle;
    QTimer m_connect; // a child, so the window finds it by name
    QString m_configRecebida;
    bool m_applyErrorShown = false;
};

} // namespace colvetra
