#pragma once

// "Gravar Placa": restart the board, send "[" at the second tick, wait for "RXCfgOK" in any
// letter case, send the 55-character record, and two seconds later restart the board again
// and close the port. Two safeguards around it: the record the board printed among its boot
// lines is kept as a backup file, before the first byte goes out when the board printed it
// by then and before the record goes out when it printed it later; and after the closing
// restart the board is read back, so success is only reported once it printed the very
// record sent.

#include "boardcycle.h"
#include "record.h"

#include <QDateTime>
#include <QTimer>
#include <functional>

namespace colvetra {

class WriteCycle : public BoardCycle {
    Q_OBJECT
public:
    enum class Phase {
        Idle,
        Opening,    // the port opens in the background
        Requesting, // ticking: "[" at the second tick, the record once the board agrees
        Ending,     // two seconds until the closing restart
        Restarting, // port closed for a second while the board restarts
        Verifying,  // reading the board back
    };

    WriteCycle(SerialPort *port, ConsoleBuffer *console, const CycleTiming &timing,
               QObject *parent = nullptr);

    // What gives the settings to send, asked when the board is ready for them. It throws
    // Error with the text the user sees when they cannot make a record.
    using SettingsSource = std::function<record::Values()>;
    void setSettingsSource(SettingsSource source) { m_settings = std::move(source); }
    // Where backups go; created (readable by the user alone) when the first one is kept. It
    // must be the user's own folder, which no one else can write to, and no symbolic link.
    void setBackupFolder(const QString &folder) { m_backupFolder = folder; }
    QString backupFolder() const { return m_backupFolder; }

    void start(const QString &device);
    // One tick of "gravarConf": the first tick after start-up comes later (2000 ms on the
    // board), every other one at the tick (1000 ms).
    void gravarConfTimer();
    // The one tick of "disconnect", the closing delay (two seconds) after the record or the
    // give-up.
    void disconnectTimer();
    // One tick of "verify": the verify delay (a second) after the closing restart it opens the
    // port and restarts the board again, then at every tick it looks for the record among the
    // boot lines.
    void verifyTimer();
    void portFailed(const QString &reason) override;

    Phase phase() const { return m_phase; }
    QByteArray sentRecord() const { return m_sent; }
    // What the board showed when read back after the write; empty when it showed nothing.
    QByteArray heldRecord() const { return m_held; }
    // The backup kept by the running or last write; empty when none was made. The success
    // message names the settings that changed from it to the record sent.
    QString backupPath() const { return m_backupPath; }
    QTimer *gravarConfClock() { return &m_gravarConf; } // object name "gravarConf"
    QTimer *disconnectClock() { return &m_disconnect; } // object name "disconnect"
    QTimer *verifyClock() { return &m_verify; }         // object name "verify"

    // The backup's file name for a port at a time: the device's name with "/" and ":" made
    // "-" ("ttyUSB0-20261215-142501.bk").
    static QString backupName(const QString &device, const QDateTime &when);
    // What every backup name of the device begins with, before "-" and the time ("ttyUSB0").
    static QString backupPrefix(const QString &device);

signals:
    // The board printed back the record sent.
    void confirmed(const QString &text);
    // Nothing was sent (the settings or the backup failed), or the board holds another
    // record, or did not show one.
    void refused(const QString &text);
    // The board did not answer, or the port would not open or failed.
    void failed(const QString &text);
    // The board's former record was kept at path, before anything went out.
    void backupKept(const QString &path);

private:
    void begin();
    bool keepBackup();
    enum class Restart { No, Yes };
    void endSoon();
    void finish(Restart restart = Restart::No);
    void verify(const QString &found);
    QString successText() const;

    Phase m_phase = Phase::Idle;
    QTimer m_gravarConf;
    QTimer m_disconnect;
    QTimer m_verify;
    QString m_device;
    QByteArray m_sent;
    QByteArray m_held;
    QString m_backupPath;
    QByteArray m_heldBefore;  // the record the backup keeps
    QString m_unusableBackup; // why the row the board showed as its record is none
    SettingsSource m_settings;
    QString m_backupFolder;
};

} // namespace colvetra
