#include "frmprincipal.h"

#include "accessibility.h"
#include "appearance.h"
#include "appfolders.h"
#include "appsettings.h"
#include "boardlink.h"
#include "boardlist.h"
#include "boardsdialog.h"
#include "buildsettings.h"
#include "comparedialog.h"
#include "configfile.h"
#include "console.h"
#include "consolebuffer.h"
#include "consolelogger.h"
#include "controlrules.h"
#include "dialogs.h"
#include "error.h"
#include "frmsobre.h"
#include "historydialog.h"
#include "portlist.h"
#include "record.h"
#include "settingsbinding.h"
#include "sheet.h"
#include "ui_frmprincipal.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <utility>

// The library is static: its resources are linked in only when asked for by name.
static void initColvetraResources()
{
    Q_INIT_RESOURCE(colvetra);
}

using colvetra::BoardLink;

namespace {

// Space left right of and below the rightmost and lowest visible control.
constexpr int kContentMargin = 5;

} // namespace

TfrmPrincipal::TfrmPrincipal(QWidget *parent) : TfrmPrincipal(Dependencies{}, parent) {}

TfrmPrincipal::TfrmPrincipal(Dependencies dependencies, QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::TfrmPrincipal), m_dependencies(std::move(dependencies)),
      m_ownDialogs(m_dependencies.dialogs ? nullptr : std::make_unique<colvetra::Dialogs>()),
      m_dialogs(m_dependencies.dialogs ? m_dependencies.dialogs : m_ownDialogs.get()),
      m_guard(this, m_dialogs)
{
    initColvetraResources();
    m_ui->setupUi(this);
    // The lists and the radio pairs' captions come from the record's fields, before anything
    // sizes the controls.
    colvetra::settingsbinding::fillChoices(m_ui->centralwidget);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/colvetra.png")));
    setUpLink();
    setUpLog();
    setUpSettings();

    colvetra::appearance::applyDesignFonts(*m_ui, this);
    adaptToPalette();
    m_ui->centralwidget->installEventFilter(this); // a new theme reaches the children
    placeGroupContents();
    attachUpDowns();
    setUpEdits();
    colvetra::describeControls(*m_ui);
    m_ui->lblSite->setText(QString::fromUtf8(colvetra::buildsettings::kLinkCaption));
    m_ui->console->setBuffer(m_link->console());
    m_ui->console->setDialogs(m_dialogs);
    connectControls();
    setUpMenus();
    for (QWidget *widget : findChildren<QWidget *>())
        colvetra::appearance::adjustAutoSize(widget);

    FormCreate();
    restorePreferences();
    applyControlRules();
    fitToContent();
}

TfrmPrincipal::~TfrmPrincipal()
{
    finishPortListing();
    // The link goes before the window's controls, so no late event reaches them.
    delete m_link;
    delete m_ui;
}

// ---- Set-up ---------------------------------------------------------------------------------

void TfrmPrincipal::setUpLink()
{
    m_link = new BoardLink(m_dependencies.timing, m_dependencies.makePort, this);
    m_link->setObjectName(QStringLiteral("boardLink"));
    m_link->setSettingsSource(
        [this] { return colvetra::settingsbinding::read(m_ui->centralwidget); });
    connect(m_link, &BoardLink::activityChanged, this,
            [this](BoardLink::Activity activity) { showActivity(int(activity)); });
    connect(m_link, &BoardLink::settingsRead, this,
            [this](const QByteArray &, const colvetra::record::Values &values) {
                const Comparison comparison = std::exchange(m_comparison, Comparison::None);
                if (comparison == Comparison::None) {
                    colvetra::settingsbinding::write(m_ui->centralwidget, values);
                    m_settingsPort = m_readingPort;
                    return;
                }
                // A comparison leaves the controls alone; its dialog is modal, so it opens
                // once the tick that found the record has ended.
                QMetaObject::invokeMethod(
                    this, [this, values, comparison] { showComparison(values, comparison); },
                    Qt::QueuedConnection);
            });
    // Results are shown once the tick that found them has ended: a message box is modal.
    for (auto signal : {&BoardLink::writeConfirmed, &BoardLink::writeRefused, &BoardLink::failed,
                        &BoardLink::notice, &BoardLink::debugFailed})
        connect(m_link, signal, this, &TfrmPrincipal::showMessage, Qt::QueuedConnection);
    // A history that could not be kept is said apart from the result it does not change.
    connect(m_link, &BoardLink::historyFailed, this, &TfrmPrincipal::showMessage,
            Qt::QueuedConnection);
    // A lost debug connection is said in the console, not in a box, and comes back by itself.
    m_link->setReconnecting(true);
    connect(m_link, &BoardLink::debugStateChanged, this,
            [this](BoardLink::DebugState state) { showDebugState(int(state)); });
}

void TfrmPrincipal::setUpLog()
{
    m_logger = new colvetra::ConsoleLogger(m_link, this);
    // Told once the arrival that found it has been handled: a message box is modal.
    connect(
        m_logger, &colvetra::ConsoleLogger::failed, this,
        [this](const QString &text) {
            showMessage(text + QStringLiteral("\n\nO registro em arquivo parou; o console "
                                              "continua. Libere espaço ou escolha outro "
                                              "arquivo em \"Registrar em Arquivo...\"."));
        },
        Qt::QueuedConnection);
}

void TfrmPrincipal::setUpSettings()
{
    const QString file = m_dependencies.settingsFile.isEmpty()
                             ? colvetra::appfolders::settingsFile()
                             : m_dependencies.settingsFile;
    m_settings = std::make_unique<colvetra::AppSettings>(file);
    m_boards = std::make_unique<colvetra::BoardList>(*m_settings);
    // Told once, when the window shows: the program goes on with the defaults.
    if (m_settings->isReadOnly()) {
        QTimer::singleShot(0, this, [this] { showMessage(m_settings->problemMessage()); });
    }
}

void TfrmPrincipal::restorePreferences()
{
    restoreChosenPort();
    m_ui->menuMostrarDiferencas->setChecked(
        m_settings->value(QStringLiteral("janela/diferencasAntesDeGravar")).toBool());
    m_ui->console->setStampsShown(m_settings->value(QStringLiteral("console/horario")).toBool());
}

void TfrmPrincipal::restoreChosenPort()
{
    const int row =
        m_ui->cmbSerial->findItem(m_settings->value(QStringLiteral("janela/porta")).toString(),
                                  m_settings->value(QStringLiteral("janela/repetidora")).toBool());
    if (row >= 0)
        m_ui->cmbSerial->setCurrentIndex(row);
}

void TfrmPrincipal::savePreference(const QString &key, const QVariant &value)
{
    if (m_settings->value(key) == value)
        return;
    m_settings->setValue(key, value);
    // A file that could not be read was told at start: nothing is written to it.
    if (m_settings->isReadOnly())
        return;
    try {
        m_settings->save();
    } catch (const colvetra::Error &error) {
        if (!m_preferenceFailureShown) {
            m_preferenceFailureShown = true;
            showMessage(error.text());
        }
    }
}

void TfrmPrincipal::saveChosenPort()
{
    const int index = m_ui->cmbSerial->currentIndex();
    if (index < 0)
        return;
    savePreference(QStringLiteral("janela/porta"), m_ui->cmbSerial->currentText());
    savePreference(QStringLiteral("janela/repetidora"), m_ui->cmbSerial->isBoard(index));
}

void TfrmPrincipal::adaptToPalette()
{
    colvetra::appearance::adaptToPalette(*m_ui, this);
}

void TfrmPrincipal::placeGroupContents()
{
    // Positions inside a group box count from its client area, below the caption: move the
    // controls down and right by where the style puts that area.
    for (QGroupBox *box : m_ui->centralwidget->findChildren<QGroupBox *>()) {
        const QPoint origin = box->contentsRect().topLeft();
        for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->move(child->pos() + origin);
    }
}

void TfrmPrincipal::attachUpDowns()
{
    const std::pair<colvetra::UpDown *, QLineEdit *> pairs[] = {
        {m_ui->intervaloBeacon, m_ui->edtIntervaloBeacon},
        {m_ui->duracaoVoiceID, m_ui->edtDuracaoVoiceID},
        {m_ui->intervaloTrocaBeepRX, m_ui->edtIntervaloBeepRotativoNoRX},
        {m_ui->intervaloTrocaBeepLink, m_ui->edtIntervaloBeepRotativoLink},
        {m_ui->duracaoTOT, m_ui->edtTempoMaxTX},
        {m_ui->duracaoCooler, m_ui->edtCooler},
    };
    for (const auto &[upDown, edit] : pairs)
        upDown->setBuddy(edit);
}

void TfrmPrincipal::setUpEdits()
{
    // Plain edits take digits only; the callsign takes printable ASCII, one byte per character
    // in the record. The console's find bar takes any text.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (QLineEdit *edit : m_ui->centralwidget->findChildren<QLineEdit *>()) {
        if (edit != m_ui->edtIndicativo && !m_ui->console->isAncestorOf(edit))
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
    }
    m_ui->edtIndicativo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), m_ui->edtIndicativo));
    m_ui->edtSenha->setText(QString::fromUtf8(colvetra::buildsettings::kDefaultPassword));
}

void TfrmPrincipal::connectControls()
{
    connect(m_ui->btLerPlaca, &QPushButton::clicked, this, &TfrmPrincipal::btLerPlacaClick);
    connect(m_ui->btGravarPlaca, &QPushButton::clicked, this, &TfrmPrincipal::btGravarPlacaClick);
    connect(m_ui->btDebug, &QPushButton::clicked, this, &TfrmPrincipal::btDebugClick);
    connect(m_ui->btAbrirConfigSalva, &QToolButton::clicked, this,
            &TfrmPrincipal::btAbrirConfigSalvaClick);
    connect(m_ui->btSalvarConfigArquivo, &QToolButton::clicked, this,
            &TfrmPrincipal::btSalvarConfigArquivoClick);
    connect(m_ui->lblSite, &colvetra::ClickableLabel::clicked, this, &TfrmPrincipal::lblSiteClick);
    connect(m_ui->cmbSerial, &colvetra::PortComboBox::aboutToShowPopup, this,
            &TfrmPrincipal::refreshPortList);
    // Another port picked by the user: a lost debug connection is no longer waited for.
    connect(m_ui->cmbSerial, &QComboBox::activated, this, [this] {
        if (m_link->debugState() == BoardLink::DebugState::Waiting &&
            chosenDevice() != m_link->debugDevice())
            m_link->closeDebug();
        saveChosenPort();
    });
    connect(m_ui->console, &colvetra::Console::contextMenuCreated, this,
            &TfrmPrincipal::addLogItems);
    connect(m_ui->console, &colvetra::Console::stampsShownChanged, m_logger,
            &colvetra::ConsoleLogger::setStamped);
    connect(m_ui->console, &colvetra::Console::stampsShownChanged, this,
            [this](bool shown) { savePreference(QStringLiteral("console/horario"), shown); });
    // The rules follow the switches they read, as the user or a record changes them.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             m_ui->chkBeacon, m_ui->chkBeepRotativoNoRX, m_ui->chkBeepRotativoLink,
             m_ui->radOpConvencional, m_ui->RadOpLinkDuplex, m_ui->chkSaidaLogica,
             m_ui->chkRptDesabilitado})
        connect(button, &QAbstractButton::toggled, this, &TfrmPrincipal::applyControlRules);
}

void TfrmPrincipal::setUpMenus()
{
    connect(m_ui->menuCarregarArquivo, &QAction::triggered, this,
            &TfrmPrincipal::menuCarregarArquivoClick);
    connect(m_ui->menuSalvarArquivo, &QAction::triggered, this,
            &TfrmPrincipal::menuSalvarArquivoClick);
    connect(m_ui->menuSobre, &QAction::triggered, this, &TfrmPrincipal::menuSobreClick);
    connect(m_ui->menuDebugSerial, &QAction::triggered, this, &TfrmPrincipal::menuDebugSerialClick);
    connect(m_ui->menuExportarFolha, &QAction::triggered, this,
            &TfrmPrincipal::menuExportarFolhaClick);
    connect(m_ui->menuAbrirCopia, &QAction::triggered, this, &TfrmPrincipal::menuAbrirCopiaClick);
    connect(m_ui->menuPortaRemota, &QAction::triggered, this, &TfrmPrincipal::menuPortaRemotaClick);
    connect(m_ui->menuCompararPlaca, &QAction::triggered, this,
            &TfrmPrincipal::menuCompararPlacaClick);
    connect(m_ui->menuMostrarDiferencas, &QAction::toggled, this,
            &TfrmPrincipal::showDifferencesBeforeWriteChanged);
    connect(m_ui->menuMostrarDiferencas, &QAction::toggled, this, [this](bool on) {
        savePreference(QStringLiteral("janela/diferencasAntesDeGravar"), on);
    });
    // After "Abrir Cópia de Segurança...": the backups the writes keep now are in the history.
    auto *history = new QAction(QStringLiteral("Histórico..."), this);
    history->setObjectName(QStringLiteral("menuHistorico"));
    m_ui->menuArquivo->insertAction(m_ui->menuPortaRemota, history);
    connect(history, &QAction::triggered, this, &TfrmPrincipal::menuHistoricoClick);
    auto *boards = new QAction(QStringLiteral("Repetidoras..."), this);
    boards->setObjectName(QStringLiteral("menuRepetidoras"));
    m_ui->menuArquivo->insertAction(m_ui->menuPortaRemota, boards);
    connect(boards, &QAction::triggered, this, &TfrmPrincipal::menuRepetidorasClick);

    m_debugMenu = new QMenu(this);
    m_debugMenu->setObjectName(QStringLiteral("debugMenu"));
    m_debugMenu->addAction(m_ui->menuDebugSerial);
    for (QWidget *widget :
         {static_cast<QWidget *>(m_ui->lblTitulo), static_cast<QWidget *>(m_ui->btLerPlaca),
          static_cast<QWidget *>(m_ui->btGravarPlaca)}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](QPoint at) { m_debugMenu->popup(widget->mapToGlobal(at)); });
    }

    // From the keyboard: the Menu key or Shift+F10 on either button opens the debug menu (the
    // title cannot take the focus), F12 anywhere in the window shows or hides the console,
    // and the file items have the usual shortcuts.
    m_ui->btLerPlaca->installEventFilter(this);
    m_ui->btGravarPlaca->installEventFilter(this);
    m_ui->menuDebugSerial->setShortcut(QKeySequence(Qt::Key_F12));
    addAction(m_ui->menuDebugSerial); // a shortcut works only on an action of a shown widget
    m_ui->menuCarregarArquivo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_ui->menuSalvarArquivo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_ui->menuCompararPlaca->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
}

// ---- Start-up and events --------------------------------------------------------------------

void TfrmPrincipal::FormCreate()
{
    m_ui->lblCOSRX->setFont(m_ui->lblCOSLINK->font());
    m_ui->lblCOSRX->setPalette(m_ui->lblCOSLINK->palette());
    m_ui->console->verticalScrollBar()->setTracking(true);
    // Walking the system's ports takes thousands of system calls: it is done beside the
    // building and first painting of the window, not before them.
    if (m_dependencies.listPorts)
        fillPortList();
    else
        startPortListing();
}

void TfrmPrincipal::FormShow()
{
    m_ui->console->hide();
    fitToContent();
}

void TfrmPrincipal::showEvent(QShowEvent *event)
{
    // Restoring a minimised window is a spontaneous show: the console stays as it was.
    if (!event->spontaneous()) {
        FormShow();
        // The control-state rules hold from the first frame.
        applyControlRules();
        if (!m_shown) {
            m_shown = true;
            // Where it was left, when that is still on a screen; else in the middle.
            const QPoint left = m_settings->value(QStringLiteral("janela/posicao")).toPoint();
            const QScreen *there = QGuiApplication::screenAt(left + QPoint(40, 10));
            if (!left.isNull() && there) {
                move(left);
            } else if (QScreen *display = screen()) {
                const QRect area = display->availableGeometry();
                move(area.center() - QPoint(width() / 2, height() / 2));
            }
        }
    }
    QMainWindow::showEvent(event);
}

void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    if (m_shown)
        savePreference(QStringLiteral("janela/posicao"), pos());
    QMainWindow::closeEvent(event);
}

void TfrmPrincipal::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        adaptToPalette();
    QMainWindow::changeEvent(event);
}

bool TfrmPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    // A new theme reaches the window's children, not always the window itself.
    if (watched == m_ui->centralwidget && event->type() == QEvent::PaletteChange)
        adaptToPalette();
    if (watched == m_ui->btLerPlaca || watched == m_ui->btGravarPlaca) {
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
                popUpDebugMenu(widget);
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu &&
                   static_cast<QContextMenuEvent *>(event)->reason() ==
                       QContextMenuEvent::Keyboard) {
            // The platform's own keyboard request: at the button, not at the mouse pointer.
            popUpDebugMenu(widget);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Board link -----------------------------------------------------------------------------

void TfrmPrincipal::btLerPlacaClick()
{
    m_guard.run([this] { readBoard(Comparison::None); });
}

void TfrmPrincipal::btGravarPlacaClick()
{
    m_guard.run([this] {
        if (showsDifferencesBeforeWrite()) {
            readBoard(Comparison::BeforeWrite);
            return;
        }
        const colvetra::ResolvedPort chosen = chosenPort();
        usePort(chosen);
        m_link->startWrite(chosen.port);
    });
}

void TfrmPrincipal::menuCompararPlacaClick()
{
    m_guard.run([this] { readBoard(Comparison::Asked); });
}

bool TfrmPrincipal::showsDifferencesBeforeWrite() const
{
    return m_ui->menuMostrarDiferencas->isChecked();
}

void TfrmPrincipal::setShowDifferencesBeforeWrite(bool on)
{
    m_ui->menuMostrarDiferencas->setChecked(on);
}

void TfrmPrincipal::readBoard(Comparison comparison)
{
    // A read or write that runs keeps its purpose; a click on "Ler Placa" then only sets the
    // caption, as it always did.
    const bool busy = m_link->isBusy();
    if (busy && comparison != Comparison::None)
        return;
    // Settings that cannot be compared, or not written, are refused before the board is
    // restarted, with the message the write gives.
    if (comparison != Comparison::None) {
        try {
            const colvetra::record::Values values =
                colvetra::settingsbinding::read(m_ui->centralwidget);
            if (comparison == Comparison::BeforeWrite)
                colvetra::record::buildForBoard(values);
        } catch (const colvetra::Error &error) {
            showMessage(error.text());
            return;
        }
    }
    const colvetra::ResolvedPort chosen = chosenPort();
    if (!busy) {
        m_comparison = comparison;
        m_readingPort = chosen.port;
        usePort(chosen);
    }
    // A port that does not open leaves only this caption changed.
    m_ui->lblOcupado->setText(QStringLiteral("Lendo.."));
    colvetra::appearance::adjustAutoSize(m_ui->lblOcupado);
    m_link->startRead(chosen.port);
}

void TfrmPrincipal::showComparison(const colvetra::record::Values &board, Comparison comparison)
{
    m_guard.run([&] {
        colvetra::record::Values window;
        try {
            window = colvetra::settingsbinding::read(m_ui->centralwidget);
        } catch (const colvetra::Error &error) {
            showMessage(error.text()); // edited while the board was read
            return;
        }
        colvetra::CompareDialog dialog(window, board, this);
        dialog.setAskingBeforeWrite(comparison == Comparison::BeforeWrite);
        m_dialogs->execModal(&dialog);
        switch (dialog.choice()) {
        case colvetra::CompareDialog::Choice::Write:
            // The same write as "Gravar Placa", on the port the board was read on.
            m_link->startWrite(m_readingPort);
            break;
        case colvetra::CompareDialog::Choice::Load:
            colvetra::settingsbinding::write(m_ui->centralwidget, board);
            m_settingsPort = m_readingPort;
            break;
        case colvetra::CompareDialog::Choice::Close:
            break;
        }
    });
}

void TfrmPrincipal::btDebugClick()
{
    m_guard.run([this] {
        if (m_link->debugState() != BoardLink::DebugState::Closed)
            m_link->closeDebug();
        else {
            const colvetra::ResolvedPort chosen = chosenPort();
            usePort(chosen);
            m_link->openDebug(chosen.port);
        }
    });
}

void TfrmPrincipal::showActivity(int activity)
{
    using Activity = BoardLink::Activity;
    const bool busy = Activity(activity) != Activity::Idle;
    if (busy) {
        m_ui->lblOcupado->setText(Activity(activity) == Activity::Reading
                                      ? QStringLiteral("Lendo..")
                                      : QStringLiteral("Gravando.."));
        colvetra::appearance::adjustAutoSize(m_ui->lblOcupado);
    }
    m_ui->lblOcupado->setVisible(busy);
    m_ui->btLerPlaca->setEnabled(!busy);
    m_ui->btGravarPlaca->setEnabled(!busy);
    m_ui->menuCompararPlaca->setEnabled(!busy);
}

void TfrmPrincipal::showDebugState(int state)
{
    // One button opens and closes the debug connection; a lost one waiting to come back is
    // still open for the user.
    const bool closed = BoardLink::DebugState(state) == BoardLink::DebugState::Closed;
    m_ui->btDebug->setText(closed ? QStringLiteral("Conectar") : QStringLiteral("Desconectar"));
}

void TfrmPrincipal::showMessage(const QString &text)
{
    m_dialogs->message(this, text);
}

// ---- Serial console -------------------------------------------------------------------------

void TfrmPrincipal::menuDebugSerialClick()
{
    m_guard.run([this] {
        const bool show = m_ui->console->isHidden();
        m_ui->console->setVisible(show);
        m_ui->lblDebugSerial->setVisible(show);
        m_ui->btDebug->setVisible(show);
        fitToContent();
    });
}

void TfrmPrincipal::popUpDebugMenu(QWidget *below)
{
    if (m_debugMenu->isVisible())
        return;
    // Below the button, with its item chosen, so a screen reader reads it and Enter takes it.
    m_debugMenu->popup(below->mapToGlobal(QPoint(0, below->height())));
    m_debugMenu->setActiveAction(m_ui->menuDebugSerial);
}

void TfrmPrincipal::addLogItems(QMenu *menu)
{
    const bool running = m_logger->log() != nullptr;
    menu->addSeparator();
    QAction *start = menu->addAction(QStringLiteral("Registrar em Arquivo..."));
    start->setObjectName(QStringLiteral("registrarArquivo"));
    // Checked while a log runs: the menu shows it.
    start->setCheckable(true);
    start->setChecked(running);
    start->setEnabled(!running);
    connect(start, &QAction::triggered, this, &TfrmPrincipal::menuRegistrarArquivoClick);
    QAction *stop = menu->addAction(QStringLiteral("Parar Registro"));
    stop->setObjectName(QStringLiteral("pararRegistro"));
    stop->setEnabled(running);
    connect(stop, &QAction::triggered, this, &TfrmPrincipal::menuPararRegistroClick);
}

void TfrmPrincipal::menuRegistrarArquivoClick()
{
    m_guard.run([this] {
        if (m_logger->log())
            return;
        const QString path = m_dialogs->saveFileName(
            this, QStringLiteral("Registrar Console em Arquivo"),
            QStringLiteral("Registro (*.log *.txt)"), QStringLiteral("log"),
            m_settings->value(QStringLiteral("console/pastaRegistro")).toString());
        if (path.isEmpty())
            return;
        try {
            m_logger->start(path);
        } catch (const colvetra::Error &error) {
            showMessage(error.text());
            return;
        }
        savePreference(QStringLiteral("console/pastaRegistro"), QFileInfo(path).absolutePath());
    });
}

void TfrmPrincipal::menuPararRegistroClick()
{
    m_logger->stop();
}

// ---- Configuration record and files ---------------------------------------------------------

std::optional<QByteArray> TfrmPrincipal::montarConfig()
{
    try {
        return colvetra::record::build(colvetra::settingsbinding::read(m_ui->centralwidget));
    } catch (const colvetra::Error &error) {
        showMessage(error.text());
        return std::nullopt;
    }
}

void TfrmPrincipal::carregarConfig(const QByteArray &record)
{
    // Every field is checked before any control changes.
    const colvetra::record::Values values = colvetra::record::parse(record);
    colvetra::settingsbinding::write(m_ui->centralwidget, values);
    applyControlRules();
}

void TfrmPrincipal::abrirConfigArquivo(const QString &folder)
{
    const QString filesKey = QStringLiteral("arquivos/pasta");
    const QString path = m_dialogs->openFileName(
        this, QStringLiteral("Selecione um arquivo de configuração existente"),
        QStringLiteral("Arquivos de Configs (*.bk)"),
        folder.isEmpty() ? m_settings->value(filesKey).toString() : folder);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    loadFile(path);
    if (folder.isEmpty())
        savePreference(filesKey, QFileInfo(path).absolutePath());
}

void TfrmPrincipal::loadGivenFile(const QString &path)
{
    m_guard.run([this, path] { loadFile(path); });
}

void TfrmPrincipal::loadFile(const QString &path)
{
    // Read and checked before the console is cleared: a refused file changes nothing. The
    // console shows all the file held; the record is its first 55 characters.
    const colvetra::configfile::Contents contents = colvetra::configfile::load(path);
    colvetra::ConsoleBuffer *console = m_link->console();
    console->clear();
    console->addLine(QStringLiteral("Novas Configs Carregadas de Arq:"));
    console->addLine(QString::fromLatin1(contents.decoded));
    colvetra::settingsbinding::write(m_ui->centralwidget, contents.values);
    m_settingsPort.clear();
}

void TfrmPrincipal::salvarConfigArquivo()
{
    const QString path =
        m_dialogs->saveFileName(this, QStringLiteral("Salvar arquivo de configuração"),
                                QStringLiteral("Arquivo de Config (*.bk)"), QStringLiteral("bk"),
                                m_settings->value(QStringLiteral("arquivos/pasta")).toString());
    if (path.isEmpty())
        return;
    const std::optional<QByteArray> record = montarConfig();
    if (!record)
        return;
    m_link->console()->addLine(QString::fromLatin1(*record));
    colvetra::configfile::write(path, *record);
    savePreference(QStringLiteral("arquivos/pasta"), QFileInfo(path).absolutePath());
    showMessage(QStringLiteral("Configuraçoes Salvas em Arquivo!\n\n") + path);
}

void TfrmPrincipal::btAbrirConfigSalvaClick()
{
    m_guard.run([this] { abrirConfigArquivo(); });
}

void TfrmPrincipal::menuCarregarArquivoClick()
{
    m_guard.run([this] { abrirConfigArquivo(); });
}

// The backups the writes kept of what the board held before.
void TfrmPrincipal::menuAbrirCopiaClick()
{
    m_guard.run([this] { abrirConfigArquivo(m_link->backupFolder()); });
}

void TfrmPrincipal::menuHistoricoClick()
{
    m_guard.run([this] {
        const QString port = m_ui->cmbSerial->currentText();
        if (port.isEmpty()) {
            showMessage(QStringLiteral("Escolha a porta da placa para ver o histórico dela."));
            return;
        }
        // A board's history is kept under its name, whatever port it is on now.
        const colvetra::Board *board = chosenBoard();
        delete m_history;
        m_history = new colvetra::HistoryDialog(board ? m_link->historyOf(board->port, board->name)
                                                      : m_link->historyOf(port, {}),
                                                this);
        connect(m_history, &colvetra::HistoryDialog::loadRequested, this,
                [this](const QString &path) {
                    // Loaded as a file is: nothing goes to the board.
                    m_guard.run([this, path] { loadFile(path); });
                    m_history->accept();
                });
        connect(m_history, &colvetra::HistoryDialog::openFolderRequested, this,
                [this](const QString &folder) { m_dialogs->openUrl(QUrl::fromLocalFile(folder)); });
        m_dialogs->execModal(m_history);
    });
}

void TfrmPrincipal::btSalvarConfigArquivoClick()
{
    m_guard.run([this] { salvarConfigArquivo(); });
}

void TfrmPrincipal::menuSalvarArquivoClick()
{
    m_guard.run([this] { salvarConfigArquivo(); });
}

void TfrmPrincipal::menuExportarFolhaClick()
{
    m_guard.run([this] {
        const std::optional<colvetra::SheetChoice> choice = m_dialogs->sheetExport(this);
        if (!choice)
            return;
        colvetra::record::Values values;
        try {
            values = colvetra::settingsbinding::read(m_ui->centralwidget);
        } catch (const colvetra::Error &error) {
            showMessage(error.text());
            return;
        }
        colvetra::sheet::Context context;
        context.port = m_settingsPort;
        context.showPassword = choice->showPassword;
        colvetra::sheet::save(choice->path, values, context);
        showMessage(QStringLiteral("Folha Exportada para Arquivo!\n\n") + choice->path);
    });
}

// ---- Port list ------------------------------------------------------------------------------

void TfrmPrincipal::fillPortList()
{
    finishPortListing(); // listed again now: what it found is already out of date
    if (m_dependencies.listPorts) {
        QList<colvetra::PortInfo> listed;
        for (const QString &name : BoardLink::splitPortList(m_dependencies.listPorts())) {
            colvetra::PortInfo port;
            port.name = name;
            listed << port;
        }
        showPorts(listed, m_dependencies.describePorts ? m_dependencies.describePorts()
                                                       : QList<colvetra::PortInfo>());
        return;
    }
    // One walk of the system's ports gives both the names and what is known of them.
    const QList<colvetra::PortInfo> listed = colvetra::portInfos();
    showPorts(listed, m_dependencies.describePorts ? m_dependencies.describePorts() : listed);
}

void TfrmPrincipal::showPorts(const QList<colvetra::PortInfo> &listed,
                              const QList<colvetra::PortInfo> &known)
{
    QStringList ports;
    for (const colvetra::PortInfo &port : listed)
        ports << port.name;
    for (const QString &address : std::as_const(m_remotePorts)) {
        if (!ports.contains(address))
            ports << address;
    }
    // The names are shown as listed; what the system knows of them goes in the drop-down.
    m_ui->cmbSerial->setPorts(ports, known);
    // The boards of the list first, by name.
    m_ui->cmbSerial->addBoards(m_boards->boards());
}

void TfrmPrincipal::startPortListing()
{
    m_listedPorts = std::make_shared<QList<colvetra::PortInfo>>();
    m_portLister = QThread::create([found = m_listedPorts] { *found = colvetra::portInfos(); });
    connect(m_portLister, &QThread::finished, this, [this] {
        if (!m_portLister)
            return;
        const QList<colvetra::PortInfo> listed = *m_listedPorts;
        finishPortListing();
        // The box was empty until now, but for a remote address added meanwhile: that stays
        // chosen, or else the port or board chosen last time.
        const QString chosen = m_ui->cmbSerial->currentText();
        const bool board = m_ui->cmbSerial->isBoard(m_ui->cmbSerial->currentIndex());
        showPorts(listed, m_dependencies.describePorts ? m_dependencies.describePorts() : listed);
        const int row = chosen.isEmpty() ? -1 : m_ui->cmbSerial->findItem(chosen, board);
        if (row >= 0)
            m_ui->cmbSerial->setCurrentIndex(row);
        else
            restoreChosenPort();
    });
    m_portLister->start();
}

void TfrmPrincipal::finishPortListing()
{
    if (!m_portLister)
        return;
    m_portLister->wait();
    delete m_portLister;
    m_portLister = nullptr;
    m_listedPorts.reset();
}

void TfrmPrincipal::refreshPortList()
{
    const QString chosen = m_ui->cmbSerial->currentText();
    const bool board = m_ui->cmbSerial->isBoard(m_ui->cmbSerial->currentIndex());
    m_boards->reload();
    fillPortList();
    const int index = m_ui->cmbSerial->findItem(chosen, board);
    if (index >= 0)
        m_ui->cmbSerial->setCurrentIndex(index);
}

const colvetra::Board *TfrmPrincipal::chosenBoard() const
{
    const int index = m_ui->cmbSerial->currentIndex();
    if (index < 0 || !m_ui->cmbSerial->isBoard(index))
        return nullptr;
    return m_boards->find(m_ui->cmbSerial->currentText());
}

QString TfrmPrincipal::chosenDevice() const
{
    const colvetra::Board *board = chosenBoard();
    return board ? board->port : m_ui->cmbSerial->currentText();
}

colvetra::ResolvedPort TfrmPrincipal::chosenPort() const
{
    // The link's own options (the window has none of its own but the plain addresses
    // allowed in this run), set aside while a board's are in use.
    colvetra::RemoteOptions own = m_ownRemote ? *m_ownRemote : m_link->remoteOptions();
    own.plainAllowed = m_link->remoteOptions().plainAllowed;
    if (const colvetra::Board *board = chosenBoard()) {
        // The board's files, not the link's.
        own.caFile.clear();
        own.certFile.clear();
        own.keyFile.clear();
        return colvetra::resolveBoard(*board, own);
    }
    return colvetra::ResolvedPort{m_ui->cmbSerial->currentText(), own, QString()};
}

void TfrmPrincipal::usePort(const colvetra::ResolvedPort &chosen)
{
    if (!chosen.boardName.isEmpty() && !m_ownRemote)
        m_ownRemote = m_link->remoteOptions();
    if (chosen.boardName.isEmpty())
        m_ownRemote.reset();
    m_link->setRemoteOptions(chosen.remote);
    // A board's reads and writes go to its history, a port's to the port's.
    m_link->setHistoryKey(chosen.boardName);
    m_usedPort = chosen;
}

void TfrmPrincipal::menuRepetidorasClick()
{
    m_guard.run([this] {
        colvetra::BoardsDialog::Context context;
        context.boards = m_boards.get();
        context.dialogs = m_dialogs;
        context.listPorts = [this] {
            const auto listPorts =
                m_dependencies.listPorts ? m_dependencies.listPorts : &colvetra::availablePorts;
            return BoardLink::splitPortList(listPorts());
        };
        context.makePort = m_dependencies.makePort;
        context.timing = m_dependencies.timing;
        context.remoteBase = [this] {
            colvetra::RemoteOptions base;
            base.plainAllowed = m_link->remoteOptions().plainAllowed;
            return base;
        };
        auto *dialog = new colvetra::BoardsDialog(context, this);
        connect(dialog, &colvetra::BoardsDialog::changed, this, &TfrmPrincipal::refreshPortList);
        connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        m_dialogs->execModal(dialog);
    });
}

void TfrmPrincipal::offerToKeep(const QString &address, bool plainAllowed)
{
    if (!m_dialogs->question(this, QStringLiteral("Guardar %1 na lista de repetidoras, para as "
                                                  "próximas vezes?")
                                       .arg(address)))
        return;
    const QString name = m_dialogs->askText(
        this, QStringLiteral("Nome da repetidora (sem \"/\", \"\\\" nem \":\"):"));
    if (name.trimmed().isEmpty())
        return;
    colvetra::Board board;
    board.name = name.trimmed();
    board.port = address;
    board.plainAllowed = plainAllowed;
    try {
        m_boards->add(board);
    } catch (const colvetra::Error &error) {
        // Not kept, but still in the list for this run.
        showMessage(error.text());
        return;
    }
    fillPortList();
    m_ui->cmbSerial->setCurrentIndex(m_ui->cmbSerial->findItem(board.name, true));
}

void TfrmPrincipal::menuPortaRemotaClick()
{
    const QString typed = m_dialogs->askText(
        this, QStringLiteral("Endereço da placa num servidor ser2net:\n"
                             "rfc2217s://SERVIDOR:PORTA (com TLS) ou rfc2217://SERVIDOR:PORTA"));
    if (typed.isEmpty())
        return;
    const std::optional<QString> address = BoardLink::canonicalAddress(typed);
    if (!address) {
        showMessage(QStringLiteral("Endereço inválido: %1\nUse "
                                   "rfc2217s://SERVIDOR:PORTA (com TLS) ou "
                                   "rfc2217://SERVIDOR:PORTA.")
                        .arg(typed));
        return;
    }
    const QString name = *address;
    // The record carries the DTMF password: in the clear beyond this machine only when the
    // operator says so, once for the address.
    if (BoardLink::needsPlainConsent(name)) {
        if (!m_dialogs->question(
                this, QStringLiteral("A conexão com %1 não é criptografada: a senha DTMF da "
                                     "placa passará pela rede sem proteção.\nUse-a só num "
                                     "túnel (SSH, VPN) ou numa rede de confiança; se o "
                                     "servidor aceitar, prefira rfc2217s://.\n\nUsar este "
                                     "endereço assim mesmo?")
                          .arg(name)))
            return;
        m_link->allowPlainAddress(name);
    }
    if (!m_remotePorts.contains(name))
        m_remotePorts << name;
    fillPortList();
    m_ui->cmbSerial->setCurrentIndex(m_ui->cmbSerial->findItem(name, false));
    saveChosenPort();
    offerToKeep(name, BoardLink::needsPlainConsent(name));
}

// ---- About window and web link --------------------------------------------------------------

void TfrmPrincipal::menuSobreClick()
{
    m_guard.run([this] { m_dialogs->execModal(aboutWindow()); });
}

TfrmSobre *TfrmPrincipal::aboutWindow()
{
    if (!m_about)
        m_about = findChild<TfrmSobre *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_about)
        m_about = new TfrmSobre(this);
    return m_about;
}

void TfrmPrincipal::lblSiteClick()
{
    m_guard.run([this] {
        m_dialogs->openUrl(QUrl(QString::fromUtf8(colvetra::buildsettings::kDeveloperUrl)));
        m_dialogs->openUrl(QUrl(QString::fromUtf8(colvetra::buildsettings::kMakerUrl)));
    });
}

// ---- Size -----------------------------------------------------------------------------------

void TfrmPrincipal::fitToContent()
{
    QRect bounds;
    for (QWidget *child :
         m_ui->centralwidget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            bounds |= child->geometry();
    }
    const int width = bounds.right() + 1 + kContentMargin;
    const int height = bounds.bottom() + 1 + kContentMargin;
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setFixedSize(width, height + menuHeight);
}

// ---- Control-state rules --------------------------------------------------------------------

void TfrmPrincipal::applyControlRules()
{
    // Choosing the mode toggles a switch the rules follow: the outer call finishes.
    if (m_applyingRules)
        return;
    const QScopedValueRollback<bool> applying(m_applyingRules, true);
    colvetra::controlrules::apply(*m_ui);
}
