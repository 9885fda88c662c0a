#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "boardport.h"
#include "cycletiming.h"
#include "guard.h"
#include "portlist.h"
#include "record.h"

class QMenu;
class TfrmSobre;

namespace Ui {
class TfrmPrincipal;
}

namespace colvetra {
class AppSettings;
class BoardLink;
class BoardList;
class ConsoleLogger;
class Dialogs;
class HistoryDialog;
class SerialPort;
} // namespace colvetra

// The main window: every setting of the board lives in one of its controls, and the
// configuration record is built from and applied to them directly. It drives the board link
// (the two serial connections, the console store and the read and write cycles) and shows
// what it reports.
//
// The Portuguese names are names the design fixes: carregarConfig, montarConfig,
// abrirConfigArquivo, salvarConfigArquivo, FormCreate and FormShow, the handlers
// (bt…Click, menu…Click, lblSiteClick) and the controls (bt…, edt…, cmb…, chk…, rad…, lbl…).
// The rest is named in English, one word a meaning: "load" puts a file's settings in the
// controls, "read" and "write" are the board's.
class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // What the window reaches outside itself; anything left empty gets the real thing.
    struct Dependencies {
        // Makes a serial port at the given baud rate (default: colvetra::DevicePort, a device
        // or a network address).
        std::function<colvetra::SerialPort *(qint32 baudRate, QObject *parent)> makePort;
        // The serial ports present, joined by commas (default: colvetra::availablePorts).
        std::function<QString()> listPorts;
        // What the system knows of the ports, to describe them in the port list (default:
        // colvetra::portInfos when listPorts is the default too, else nothing).
        std::function<QList<colvetra::PortInfo>()> describePorts;
        // Message boxes, file dialogs, the browser, the About window (default: the real ones).
        colvetra::Dialogs *dialogs = nullptr;
        // The cycles' timings (default: the board's own; the tests run faster ones).
        colvetra::CycleTiming timing;
        // The settings file: the board list and the preferences (default:
        // colvetra::appfolders::settingsFile()).
        QString settingsFile;
    };

    explicit TfrmPrincipal(QWidget *parent = nullptr);
    explicit TfrmPrincipal(Dependencies dependencies, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // Builds the record from the controls; nothing (after a message) when a setting cannot go
    // into a record, such as a password that is not four digits.
    std::optional<QByteArray> montarConfig();
    // Applies a record to the controls. Every field is checked first: a record with a field
    // that does not convert throws colvetra::Error and changes nothing.
    void carregarConfig(const QByteArray &record);
    // Load and save a ".bk" file; errors propagate to the click or menu handler's guard.
    // Load starts the dialog in folder, or where the platform chooses when it is empty.
    void abrirConfigArquivo(const QString &folder = QString());
    void salvarConfigArquivo();
    // Loads a file given on the command line as abrirConfigArquivo loads the one picked, with
    // no dialog; a refusal shows in the error dialog.
    void loadGivenFile(const QString &path);

    colvetra::BoardLink *link() const { return m_link; }
    // The board list the port box offers, kept in the settings file.
    colvetra::BoardList *boards() const { return m_boards.get(); }
    colvetra::AppSettings *settings() const { return m_settings.get(); }
    // What the port box's choice opens: the board's port and TLS files, and its name
    // (boardName, or historyName() for the name what happens on it is kept under), or the
    // port chosen. Throws colvetra::Error, naming the file, when a board's TLS file cannot
    // be read.
    colvetra::ResolvedPort chosenPort() const;
    // What the last read, write or debug connection was started on (chosenPort() then): its
    // historyName() names what happens on it until the next one starts.
    const colvetra::ResolvedPort &usedPort() const { return m_usedPort; }
    // The pop-up menu of the title and the board buttons (object name "debugMenu"): it shows
    // and hides the serial console.
    QMenu *debugMenu() const { return m_debugMenu; }
    // The console's running log ("Registrar em Arquivo...").
    colvetra::ConsoleLogger *consoleLogger() const { return m_logger; }
    // The About window: the one made at start-up, or one made now if there is none.
    TfrmSobre *aboutWindow();

    // Sizes the window to its visible controls plus a small margin, and the menu bar.
    void fitToContent();

    // "Mostrar diferenças antes de gravar" (Placa menu, off by default): "Gravar Placa" first
    // compares the window with the board and asks. Remembered between runs by the settings
    // file, through these and showDifferencesBeforeWriteChanged().
    bool showsDifferencesBeforeWrite() const;
    void setShowDifferencesBeforeWrite(bool on);

signals:
    // The user ticked or cleared "Mostrar diferenças antes de gravar", or the setter changed it.
    void showDifferencesBeforeWriteChanged(bool on);

public slots:
    void FormCreate();
    void FormShow();
    void btLerPlacaClick();
    void btGravarPlacaClick();
    // "Comparar com a Placa": reads the board without changing the window's settings and shows
    // what differs (see colvetra::CompareDialog).
    void menuCompararPlacaClick();
    void btDebugClick();
    void btAbrirConfigSalvaClick();
    void menuCarregarArquivoClick();
    void btSalvarConfigArquivoClick();
    void menuSalvarArquivoClick();
    // "Exportar Folha...": the window's settings as a sheet to print (PDF), a CSV or HTML.
    void menuExportarFolhaClick();
    void menuSobreClick();
    void lblSiteClick();
    void menuDebugSerialClick();
    void menuAbrirCopiaClick();
    // "Porta Remota...": adds a board's network address to the port list for this run.
    void menuPortaRemotaClick();
    // "Histórico...": the chosen port's history; an entry can be loaded into the window.
    void menuHistoricoClick();
    // "Repetidoras...": the board list, to add, change, remove and test boards.
    void menuRepetidorasClick();
    // The console's context menu items of the running log.
    void menuRegistrarArquivoClick();
    void menuPararRegistroClick();
    // The rules that tie controls to the identification switch, the beep rotation switches,
    // the operating mode, the logic output and the repeater switch: which controls are
    // enabled or shown, their captions and bold. Applied whenever one of those switches
    // changes, once at start and once after a record is applied; it never changes a value but
    // for choosing the conventional mode when neither mode is chosen.
    void applyControlRules();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpLink();
    void setUpLog();
    void placeGroupContents();
    void attachUpDowns();
    void setUpEdits();
    void connectControls();
    void setUpMenus();
    void adaptToPalette();
    void popUpDebugMenu(QWidget *below);
    void showActivity(int activity);
    void showDebugState(int state);
    void showMessage(const QString &text);
    // What a read is for: the window's settings (Ler Placa), or a comparison asked for or
    // made before a write.
    enum class Comparison { None, Asked, BeforeWrite };
    void readBoard(Comparison comparison);
    void showComparison(const colvetra::record::Values &board, Comparison comparison);
    void addLogItems(QMenu *menu);
    void loadFile(const QString &path); // throws colvetra::Error
    void fillPortList();
    void refreshPortList();
    void showPorts(const QList<colvetra::PortInfo> &listed, const QList<colvetra::PortInfo> &known);
    void startPortListing();
    void finishPortListing();
    void setUpSettings();
    void restorePreferences();
    void restoreChosenPort();
    void savePreference(const QString &key, const QVariant &value);
    void saveChosenPort();
    const colvetra::Board *chosenBoard() const; // the board the port box has chosen, or none
    QString chosenDevice() const;
    void usePort(const colvetra::ResolvedPort &chosen);
    void offerToKeep(const QString &address, bool plainAllowed);

    Ui::TfrmPrincipal *m_ui;
    Dependencies m_dependencies;
    std::unique_ptr<colvetra::Dialogs> m_ownDialogs;
    colvetra::Dialogs *m_dialogs;
    colvetra::Guard m_guard;
    colvetra::BoardLink *m_link = nullptr;
    colvetra::ConsoleLogger *m_logger = nullptr;
    QMenu *m_debugMenu = nullptr;
    QPointer<TfrmSobre> m_about;
    bool m_shown = false;
    bool m_applyingRules = false; // the mode the rules choose calls them back
    QStringList m_remotePorts;    // added with "Porta Remota...", listed until the program ends
    Comparison m_comparison = Comparison::None; // of the read running or last started
    QString m_readingPort;  // the port of the read under way, or the comparison's last read
    QString m_settingsPort; // the port the settings were read from; empty once a file loads
    QPointer<colvetra::HistoryDialog> m_history; // the last one opened
    // The system's ports being listed off the window's thread at start-up, and what it found
    // (read once it has finished).
    QThread *m_portLister = nullptr;
    std::shared_ptr<QList<colvetra::PortInfo>> m_listedPorts;
    std::unique_ptr<colvetra::AppSettings> m_settings;
    std::unique_ptr<colvetra::BoardList> m_boards;
    bool m_preferenceFailureShown = false; // a preference that did not save is told once
    // The link's own connection options, kept while a board's are in use.
    std::optional<colvetra::RemoteOptions> m_ownRemote;
    colvetra::ResolvedPort m_usedPort;
};
