#pragma once

// The board link: everything the program does with the board, for the window and the command
// line alike. It owns the two serial ports (the board's at 9600 baud, the debug output's at
// 115200), the console store that shows whatever either port received, the read and write
// cycles and where each port's failures go. It speaks of settings and results only: what the
// window makes of them (captions, buttons, message boxes) is the window's business.

#include "cycletiming.h"
#include "history.h"
#include "record.h"
#include "remoteoptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QTimer;

namespace colvetra {

class ConsoleBuffer;
class ReconnectPolicy;
class ReadCycle;
class SerialPort;
class WriteCycle;

class BoardLink : public QObject {
    Q_OBJECT
public:
    // Makes a serial port at the given baud rate; its device is set just before each open.
    using PortFactory = std::function<SerialPort *(qint32 baudRate, QObject *parent)>;

    enum class Activity { Idle, Reading, Writing };
    Q_ENUM(Activity)
    // The debug connection: closed, opening over the network, open, or lost and waiting for
    // its device to come back.
    enum class DebugState { Closed, Opening, Open, Waiting };
    Q_ENUM(DebugState)

    // An empty factory makes ports on real devices (and on network addresses). The cycles run
    // on the board's own timings.
    explicit BoardLink(PortFactory makePort = {}, QObject *parent = nullptr);
    // The same with other timings for the cycles and the reset pulse: the tests run against
    // a simulated board at a fraction of the real ones.
    explicit BoardLink(const CycleTiming &timing, PortFactory makePort = {},
                       QObject *parent = nullptr);
    ~BoardLink() override;

    // What gives the settings a write sends, asked when the write starts and again when the
    // board is ready for the record, so edits made meanwhile go out. It throws Error (with the
    // text the user sees) when they cannot make a record, such as a password that is not four
    // digits.
    void setSettingsSource(std::function<record::Values()> source)
    {
        m_settings = std::move(source);
    }

    // How network addresses connect (see RemoteOptions): this link's own, handed to the ports
    // it made (DevicePort, RemoteSerialPort) and read at each open. None by default.
    void setRemoteOptions(const RemoteOptions &options);
    const RemoteOptions &remoteOptions() const { return m_remoteOptions; }
    // Allows plain connections to one address ("rfc2217://host:port") for this link's life.
    void allowPlainAddress(const QString &address);

    // The port names the machine listed, joined by commas, one by one.
    static QStringList splitPortList(const QString &joined);
    // The canonical form ("rfc2217s://host:port") of a typed network address; nothing when
    // the text is no well-formed address.
    static std::optional<QString> canonicalAddress(const QString &typed);
    // A plain address beyond this machine: opening it needs the operator's leave.
    static bool needsPlainConsent(const QString &address);

    // Where the writes kept what the board held before them until the history did; by default
    // appfolders::backupFolder(): "colvetra/backups" in the user's data folder ($XDG_DATA_HOME,
    // ~/.local/share), or beside the program when it is portable. Nothing new goes there: its
    // files are still offered, in the history of their port.
    void setBackupFolder(const QString &folder) { m_backupFolder = folder; }
    QString backupFolder() const { return m_backupFolder; }
    static QString defaultBackupFolder();

    // The history every read that gave a record and every write go to (see history::History):
    // under root (history::defaultRoot() by default), in the key's folder. The key is the
    // port's name (historyKeyOf()) unless one is set; an empty key goes back to that.
    void setHistoryRoot(const QString &root) { m_historyRoot = root; }
    QString historyRoot() const { return m_historyRoot; }
    void setHistoryKey(const QString &key) { m_historyKey = key; }
    QString historyKey() const { return m_historyKey; }
    // The name a port's history is kept under: a network address in its canonical form, a
    // device by the name the user knows it by ("ttyUSB0" for "/dev/ttyUSB0").
    static QString historyKeyOf(const QString &device);
    // The history a read or write on the device goes to, with the older backups of that port
    // offered in it; and its folder, where the write's backup goes.
    history::History historyOf(const QString &device) const;
    // The same with this key (a board's name), or the device's own when it is empty, whatever
    // key is set: a history looked at is not always the one in use.
    history::History historyOf(const QString &device, const QString &key) const;
    QString historyFolder(const QString &device) const;

    // Reads the board on the named port. Throws Error, with nothing else changed, when the
    // port does not open at once; later results come as signals.
    void startRead(const QString &device);
    // Writes settings() to the board on the named port, keeps a backup of its former record
    // and checks that it stored the new one. When settings() cannot make a record, reports
    // writeRefused() and touches nothing: the port stays closed.
    void startWrite(const QString &device);
    // Opens the debug connection (115200 baud) and restarts the board so its boot output
    // shows; the console is cleared first. Throws Error when the port does not open. It stays
    // open until closeDebug(), until the link goes, or until the port fails (see
    // setReconnecting()).
    void openDebug(const QString &device);
    // Closes the debug connection, and stops waiting for a lost one to come back.
    void closeDebug();
    DebugState debugState() const { return m_debugState; }
    // The device openDebug() was last given.
    QString debugDevice() const { return m_debugDevice; }

    // Whether a debug connection that was open and failed (adapter unplugged, board gone) is
    // opened again: the console gets one line saying so, the same device is tried every
    // second (a network address backs off 1, 2, 4... up to 30 s) and, once it opens, a line
    // "--- reconectado ---" and the output goes on, with no restart of the board. A network
    // connection lost again before it brought the board's output or lived ten seconds does
    // not start the back-off over. A device a read or write is using is never opened. Off by
    // default: the connection then closes with debugFailed().
    void setReconnecting(bool on) { m_reconnecting = on; }
    bool isReconnecting() const { return m_reconnecting; }
    // What the retry timer (object name "debugRetry", single shot) does: one attempt.
    void retryDebug();
    QTimer *debugRetryTimer() const;
    // What the settle timer (object name "debugSettle", single shot, ten seconds from each
    // open of the debug connection) does: the connection has lived long enough to count as
    // working, so the next loss waits a second again.
    void debugSettled();
    QTimer *debugSettleTimer() const;
    // The device the retries open: the device's stable name when it has one (see
    // stableDevicePath()), found when the connection was opened.
    QString debugRetryDevice() const { return m_retryDevice; }
    // Where stable names are looked for; "/dev/serial/by-id" unless a test says otherwise.
    void setStableNameFolder(const QString &folder) { m_stableNameFolder = folder; }

    Activity activity() const { return m_activity; }
    const CycleTiming &timing() const { return m_timing; }
    bool isBusy() const { return m_activity != Activity::Idle; }

    ConsoleBuffer *console() const { return m_console; }
    SerialPort *boardPort() const { return m_boardPort; } // named "boardPort", 9600 baud
    SerialPort *debugPort() const { return m_debugPort; } // named "debugPort", 115200 baud
    ReadCycle *readCycle() const { return m_readCycle; }
    WriteCycle *writeCycle() const { return m_writeCycle; }

signals:
    // A read or a write started or ended.
    void activityChanged(colvetra::BoardLink::Activity activity);
    // The read found the board's record: its characters and the settings they hold.
    void settingsRead(const QByteArray &record, const colvetra::record::Values &values);
    // The board printed back the very record sent. The text's first line is
    // "Novas configurações gravadas!".
    void writeConfirmed(const QString &text);
    // Nothing was written (no record could be made, the backup failed), or the board holds
    // something else than what was sent, or did not show it.
    void writeRefused(const QString &text);
    // A read or write that could not reach the board (no answer, a port that failed or would
    // not open), or a failure of the idle board port.
    void failed(const QString &text);
    // The debug connection failed and is closed: it did not open over the network, or it
    // failed while reconnecting is off.
    void debugFailed(const QString &text);
    void debugStateChanged(colvetra::BoardLink::DebugState state);
    // The line the console got when the open debug connection was lost (reconnecting on),
    // and the one it got when the connection came back.
    void debugLost(const QString &line);
    void debugReconnected(const QString &line);
    // A retry of the lost connection was refused for a reason waiting will not mend: the
    // server's certificate is not trusted (it changed since the connection was opened). The
    // line the console got, once for each such reason; the retries go on.
    void debugRefused(const QString &line);
    // A read or write could not be added to the history: the text says why. The board
    // operation's own result is not changed by it.
    void historyFailed(const QString &text);
    // Something either port has to say that is no failure (see SerialPort::notice).
    void notice(const QString &text);
    // Bytes either port received, as they arrived (they also go to the console).
    void received(const QByteArray &bytes);

private:
    void setActivity(Activity activity);
    void onBoardData();
    void onDebugData();
    void onBoardFailed(const QString &reason);
    void onDebugFailed(const QString &reason);
    void onDebugOpened();
    void onDebugCertificateRefused(const QString &text);
    void setDebugState(DebugState state);
    void scheduleRetry(bool backOff);
    void reconnected();
    void passRemoteOptions();
    void onRecordRead(const QByteArray &record, const record::Values &values);
    void onBackupKept(const QString &path);
    void rememberWrite();
    void remember(history::Kind kind, const QString &outcome, const QByteArray &record,
                  const QString &failure);

    record::Values settingsToSend() const;

    const CycleTiming m_timing;
    std::function<record::Values()> m_settings;
    RemoteOptions m_remoteOptions;
    ConsoleBuffer *m_console;
    SerialPort *m_boardPort;
    SerialPort *m_debugPort;
    ReadCycle *m_readCycle;
    WriteCycle *m_writeCycle;
    Activity m_activity = Activity::Idle;
    DebugState m_debugState = DebugState::Closed;
    bool m_reconnecting = false;
    ReconnectPolicy *m_reconnect;
    QString m_debugDevice; // as the user gave it
    QString m_retryDevice;
    QString m_stableNameFolder;
    QString m_backupFolder;
    QString m_historyRoot;
    QString m_historyKey;
};

} // namespace colvetra
