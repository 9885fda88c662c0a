#include "frmprincipal.h"

#include "buildsettings.h"
#include "configfile.h"
#include "consolebuffer.h"
#include "dialogs.h"
#include "error.h"
#include "frmsobre.h"
#include "icons.h"
#include "portlist.h"
#include "pulsoreset.h"
#include "qtserialport.h"
#include "boardlink.h"
#include "readcycle.h"
#include "record.h"
#include "serialport.h"
#include "settingsbinding.h"
#include "ui_frmprincipal.h"
#include "writecycle.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

// The library is static: its resources are linked in only when asked for by name.
static void initColvetraResources()
{
    Q_INIT_RESOURCE(colvetra);
}

using colvetra::ConsoleBuffer;
using colvetra::SerialPort;

namespace {

// Space left right of and below the rightmost and lowest visible control.
constexpr int kContentMargin = 5;

// Labels, check boxes and radio buttons placed without a size take the size of their caption.
const char *const kAutoSize = "autoSize";

struct DesignFont {
    const char *control; // object name; empty for the window itself
    const char *family;  // nullptr: the parent's
    int pixelSize;       // 0: the parent's
    bool bold;
    bool italic;
    bool underline;
};

const DesignFont kDesignFonts[] = {
    {"", "Segoe UI", 12, false, false, false},
    {"Label1", "Sans", 17, true, false, false},
    {"Label12", "Sans", 13, true, true, false},
    {"Label8", "Sans", 13, true, false, true},
    {"GroupFunc", "Sans", 13, false, false, false},
    {"Label2", "Segoe UI", 12, true, false, false},
    {"Label14", "Segoe UI", 13, false, false, false},
    {"Label7", nullptr, 0, true, false, false},
    {"Label15", nullptr, 0, true, false, false},
};

// The window was drawn for narrow faces ("Segoe UI" and a narrow "Sans"). Where they are
// missing, a condensed face keeps the captions within the places drawn for them.
void installFontSubstitutes()
{
    static const bool installed = [] {
        const QStringList narrow{QStringLiteral("DejaVu Sans Condensed"),
                                 QStringLiteral("Liberation Sans Narrow")};
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"), narrow);
        QFont::insertSubstitutions(QStringLiteral("Sans"), narrow);
        return true;
    }();
    Q_UNUSED(installed);
}

QFont designFont(const DesignFont &design)
{
    // Only what is set here is the control's own; the rest follows its parent.
    QFont font;
    if (design.family) {
        font.setFamily(QString::fromLatin1(design.family));
        font.setStyleHint(QFont::SansSerif);
    }
    if (design.pixelSize > 0)
        font.setPixelSize(design.pixelSize);
    if (design.bold)
        font.setBold(true);
    if (design.italic)
        font.setItalic(true);
    if (design.underline)
        font.setUnderline(true);
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TfrmPrincipal::TfrmPrincipal(QWidget *parent) : TfrmPrincipal(Dependencies{}, parent) {}

TfrmPrincipal::TfrmPrincipal(Dependencies dependencies, QWidget *parent)
    : QMainWindow(parent), m_ui(new Ui::TfrmPrincipal), m_dependencies(std::move(dependencies)),
      m_ownDialogs(m_dependencies.dialogs ? nullptr : std::make_unique<colvetra::Dialogs>()),
      m_dialogs(m_dependencies.dialogs ? m_dependencies.dialogs : m_ownDialogs.get()),
      m_guard(this, m_dialogs), m_screen(new QTimer(this))
{
    initColvetraResources();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/colvetra.png")));
    setUpLink();

    applyDesignFonts();
    placeGroupContents();
    attachUpDowns();
    setUpEdits();

    m_ui->btAbrirConfigSalva->setPixmap(colvetra::icons::openFolder());
    m_ui->btSalvarConfigArquivo->setPixmap(colvetra::icons::floppyDisk());
    m_ui->Label8->setText(QString::fromUtf8(colvetra::buildsettings::kLinkCaption));
    m_ui->Memo1->setBuffer(m_console);
    m_ui->Memo1->setDialogs(m_dialogs);

    connect(m_ui->btLerPlaca, &QPushButton::clicked, this, &TfrmPrincipal::btLerPlacaClick);
    connect(m_ui->btGravarPlaca, &QPushButton::clicked, this, &TfrmPrincipal::btGravarPlacaClick);
    connect(m_ui->btDebug, &QPushButton::clicked, this, &TfrmPrincipal::btDebugClick);
    connect(m_ui->btAbrirConfigSalva, &colvetra::ClickableLabel::clicked, this,
            &TfrmPrincipal::btAbrirConfigSalvaClick);
    connect(m_ui->btSalvarConfigArquivo, &colvetra::ClickableLabel::clicked, this,
            &TfrmPrincipal::btSalvarConfigArquivoClick);
    connect(m_ui->Label8, &colvetra::ClickableLabel::clicked, this, &TfrmPrincipal::Label8Click);
    connect(m_ui->cmbSerial, &colvetra::PortComboBox::aboutToShowPopup, this,
            &TfrmPrincipal::refreshPortList);
    setUpMenus();

    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property(kAutoSize).toBool())
            widget->adjustSize();
    }

    m_screen->setObjectName(QStringLiteral("screen"));
    m_screen->setInterval(300);
    connect(m_screen, &QTimer::timeout, this, &TfrmPrincipal::screenTimer);

    FormCreate();
    m_screen->start();
    fitToContent();
}

TfrmPrincipal::~TfrmPrincipal()
{
    // The link goes before the window's controls, so no late event reaches them.
    delete m_link;
    delete m_ui;
}

void TfrmPrincipal::applyDesignFonts()
{
    installFontSubstitutes();
    for (const DesignFont &design : kDesignFonts) {
        QWidget *widget = *design.control
                              ? findChild<QWidget *>(QString::fromLatin1(design.control))
                              : static_cast<QWidget *>(this);
        Q_ASSERT(widget);
        widget->setFont(designFont(design));
    }
    setTextColour(m_ui->Label12, Qt::red);
    setTextColour(m_ui->Label8, QColor(0, 0, 128)); // navy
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
    // in the record.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (QLineEdit *edit : m_ui->centralwidget->findChildren<QLineEdit *>()) {
        if (edit != m_ui->edtIndicativo)
            edit->setValidator(new QRegularExpressionValidator(digits, edit));
    }
    m_ui->edtIndicativo->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), m_ui->edtIndicativo));
    m_ui->lblIndicativo->setBuddy(m_ui->edtIndicativo);
    m_ui->edtSenha->setText(QString::fromUtf8(colvetra::buildsettings::kDefaultPassword));
}

void TfrmPrincipal::setUpMenus()
{
    connect(m_ui->MenuItem6, &QAction::triggered, this, &TfrmPrincipal::MenuItem6Click);
    connect(m_ui->MenuItem5, &QAction::triggered, this, &TfrmPrincipal::MenuItem5Click);
    connect(m_ui->MenuItem1, &QAction::triggered, this, &TfrmPrincipal::MenuItem1Click);
    connect(m_ui->MenuItem3, &QAction::triggered, this, &TfrmPrincipal::MenuItem3Click);
    connect(m_ui->MenuItem7, &QAction::triggered, this, &TfrmPrincipal::MenuItem7Click);

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_popupMenu->addAction(m_ui->MenuItem3);
    for (QWidget *widget :
         {static_cast<QWidget *>(m_ui->Label1), static_cast<QWidget *>(m_ui->btLerPlaca),
          static_cast<QWidget *>(m_ui->btGravarPlaca)}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](QPoint at) { m_popupMenu->popup(widget->mapToGlobal(at)); });
    }
}

void TfrmPrincipal::setUpLink()
{
    m_link = new colvetra::BoardLink(m_dependencies.makePort, this);
    m_link->setObjectName(QStringLiteral("boardLink"));
    m_console = m_link->console();
    m_link->settings = [this] { return colvetra::settingsbinding::read(m_ui->centralwidget); };
    using colvetra::BoardLink;
    connect(m_link, &BoardLink::activityChanged, this,
            [this](BoardLink::Activity activity) { showActivity(int(activity)); });
    connect(m_link, &BoardLink::settingsRead, this,
            [this](const QByteArray &, const colvetra::record::Values &values) {
                colvetra::settingsbinding::write(m_ui->centralwidget, values);
            });
    // Results are shown once the tick that found them has ended: a message box is modal.
    for (auto signal : {&BoardLink::writeConfirmed, &BoardLink::writeRefused, &BoardLink::failed})
        connect(m_link, signal, this, &TfrmPrincipal::showMessage, Qt::QueuedConnection);
    connect(
        m_link, &BoardLink::debugFailed, this,
        [this](const QString &text) {
            m_ui->btDebug->setEnabled(true);
            showMessage(text);
        },
        Qt::QueuedConnection);
}

void TfrmPrincipal::showActivity(int activity)
{
    using Activity = colvetra::BoardLink::Activity;
    const bool busy = Activity(activity) != Activity::Idle;
    if (busy) {
        m_ui->Label12->setText(Activity(activity) == Activity::Reading
                                   ? QStringLiteral("Lendo..")
                                   : QStringLiteral("Gravando.."));
        adjustAutoSize(m_ui->Label12);
    }
    m_ui->Label12->setVisible(busy);
    m_ui->btLerPlaca->setEnabled(!busy);
    m_ui->btGravarPlaca->setEnabled(!busy);
}

void TfrmPrincipal::showMessage(const QString &text)
{
    m_dialogs->message(this, text);
}

colvetra::ConsoleBuffer *TfrmPrincipal::console() const
{
    return m_link->console();
}

SerialPort *TfrmPrincipal::lazSerial1() const
{
    return m_link->boardPort();
}

SerialPort *TfrmPrincipal::lazSerial2() const
{
    return m_link->debugPort();
}

colvetra::ReadCycle *TfrmPrincipal::readCycle() const
{
    return m_link->readCycle();
}

colvetra::WriteCycle *TfrmPrincipal::writeCycle() const
{
    return m_link->writeCycle();
}

void TfrmPrincipal::fillPortList()
{
    m_ui->cmbSerial->clear();
    const auto listPorts =
        m_dependencies.listPorts ? m_dependencies.listPorts : &colvetra::availablePorts;
    // A combo box that gains its first items selects the first one.
    const QStringList ports = colvetra::splitPortList(listPorts());
    m_ui->cmbSerial->addItems(ports);
    // The box is narrow; its list opens wide enough for names like "/dev/ttyUSB0".
    int widest = 0;
    for (const QString &port : ports)
        widest = std::max(widest, m_ui->cmbSerial->fontMetrics().horizontalAdvance(port));
    m_ui->cmbSerial->view()->setMinimumWidth(widest + 24);
}

void TfrmPrincipal::refreshPortList()
{
    const QString chosen = m_ui->cmbSerial->currentText();
    fillPortList();
    const int index = m_ui->cmbSerial->findText(chosen);
    if (index >= 0)
        m_ui->cmbSerial->setCurrentIndex(index);
}

void TfrmPrincipal::adjustAutoSize(QWidget *widget)
{
    if (widget->property(kAutoSize).toBool())
        widget->adjustSize();
}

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

TfrmSobre *TfrmPrincipal::aboutWindow()
{
    if (!m_about)
        m_about = findChild<TfrmSobre *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_about)
        m_about = new TfrmSobre(this);
    return m_about;
}

// ---- Start-up -------------------------------------------------------------------------------

void TfrmPrincipal::FormCreate()
{
    m_ui->Label3->setFont(m_ui->Label20->font());
    m_ui->Label3->setPalette(m_ui->Label20->palette());
    m_ui->Memo1->verticalScrollBar()->setTracking(true);
    m_console->clear();

    // The link beeps are the same list as the RX beeps; the design selection stays.
    const int linkBeep = m_ui->cmbBeepLink->currentIndex();
    QStringList beeps;
    for (int i = 0; i < m_ui->cmbBeepRX->count(); ++i)
        beeps << m_ui->cmbBeepRX->itemText(i);
    m_ui->cmbBeepLink->clear();
    m_ui->cmbBeepLink->addItems(beeps);
    m_ui->cmbBeepLink->setCurrentIndex(linkBeep);

    m_link->boardPort()->close();
    fillPortList();
}

void TfrmPrincipal::FormShow()
{
    m_ui->Memo1->hide();
    fitToContent();
}

void TfrmPrincipal::showEvent(QShowEvent *event)
{
    // Restoring a minimised window is a spontaneous show: the console stays as it was.
    if (!event->spontaneous()) {
        FormShow();
        // The control-state rules hold from the first frame, not only from the first tick.
        screenTimer();
        if (!m_shown) {
            m_shown = true;
            if (QScreen *display = screen()) {
                const QRect area = display->availableGeometry();
                move(area.center() - QPoint(width() / 2, height() / 2));
            }
        }
    }
    QMainWindow::showEvent(event);
}

// ---- Board link -----------------------------------------------------------------------------

void TfrmPrincipal::btLerPlacaClick()
{
    m_guard.run([this] {
        // A port that does not open leaves only this caption changed.
        m_ui->Label12->setText(QStringLiteral("Lendo.."));
        adjustAutoSize(m_ui->Label12);
        m_link->startRead(m_ui->cmbSerial->currentText());
    });
}

void TfrmPrincipal::btGravarPlacaClick()
{
    m_guard.run([this] { m_link->startWrite(m_ui->cmbSerial->currentText()); });
}

void TfrmPrincipal::btDebugClick()
{
    m_guard.run([this] {
        m_link->openDebug(m_ui->cmbSerial->currentText());
        m_ui->btDebug->setEnabled(false);
    });
}

void TfrmPrincipal::MenuItem3Click()
{
    m_guard.run([this] {
        const bool show = m_ui->Memo1->isHidden();
        m_ui->Memo1->setVisible(show);
        m_ui->Label11->setVisible(show);
        m_ui->btDebug->setVisible(show);
        fitToContent();
    });
}

// ---- Configuration record and files ---------------------------------------------------------

std::optional<QByteArray> TfrmPrincipal::montarConfig()
{
    try {
        return colvetra::record::build(colvetra::settingsbinding::read(m_ui->centralwidget));
    } catch (const colvetra::Error &error) {
        m_dialogs->message(this, error.text());
        return std::nullopt;
    }
}

void TfrmPrincipal::carregarConfig(const QByteArray &record)
{
    // Every field is checked before any control changes.
    const colvetra::record::Values values = colvetra::record::parse(record);
    colvetra::settingsbinding::write(m_ui->centralwidget, values);
}

void TfrmPrincipal::abrirConfigArquivo(const QString &folder)
{
    const QString path = m_dialogs->openFileName(
        this, QStringLiteral("Selecione um arquivo de configuração existente"),
        QStringLiteral("Arquivos de Configs (*.bk)"), folder);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    // Read and checked before the console is cleared: a refused file changes nothing. The
    // console shows all the file held; the record is its first 55 characters.
    const QByteArray decoded = colvetra::configfile::read(path);
    colvetra::record::parse(decoded);
    m_console->clear();
    m_console->addLine(QStringLiteral("Novas Configs Carregadas de Arq:"));
    m_console->addLine(QString::fromLatin1(decoded));
    carregarConfig(decoded.left(colvetra::record::kLength));
}

void TfrmPrincipal::salvarConfigArquivo()
{
    const QString path =
        m_dialogs->saveFileName(this, QStringLiteral("Salvar arquivo de configuração"),
                                QStringLiteral("Arquivo de Config (*.bk)"), QStringLiteral("bk"));
    if (path.isEmpty())
        return;
    const std::optional<QByteArray> record = montarConfig();
    if (!record)
        return;
    m_console->addLine(QString::fromLatin1(*record));
    colvetra::configfile::write(path, *record);
    m_dialogs->message(this, QStringLiteral("Configuraçoes Salvas em Arquivo!\n\n") + path);
}

void TfrmPrincipal::btAbrirConfigSalvaClick()
{
    m_guard.run([this] { abrirConfigArquivo(); });
}

void TfrmPrincipal::MenuItem6Click()
{
    m_guard.run([this] { abrirConfigArquivo(); });
}

// The backups the writes kept of what the board held before.
void TfrmPrincipal::MenuItem7Click()
{
    m_guard.run([this] { abrirConfigArquivo(m_link->backupFolder()); });
}

void TfrmPrincipal::btSalvarConfigArquivoClick()
{
    m_guard.run([this] { salvarConfigArquivo(); });
}

void TfrmPrincipal::MenuItem5Click()
{
    m_guard.run([this] { salvarConfigArquivo(); });
}

// ---- About window and web link --------------------------------------------------------------

void TfrmPrincipal::MenuItem1Click()
{
    m_guard.run([this] { m_dialogs->execModal(aboutWindow()); });
}

void TfrmPrincipal::Label8Click()
{
    m_guard.run([this] {
        m_dialogs->openUrl(QUrl(QString::fromUtf8(colvetra::buildsettings::kDeveloperUrl)));
        m_dialogs->openUrl(QUrl(QString::fromUtf8(colvetra::buildsettings::kMakerUrl)));
    });
}

// ---- Control-state refresh ------------------------------------------------------------------

void TfrmPrincipal::screenTimer()
{
    Ui::TfrmPrincipal &ui = *m_ui;

    // 1. The identification settings apply only with the identification on (the voice-ID
    //    ones too, whatever the voice-ID box says); the callsign's label goes with its edit.
    const bool beacon = ui.chkBeacon->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.chkReproduzirBeaconNoLink, ui.edtIndicativo, ui.lblIndicativo,
             ui.edtIntervaloBeacon, ui.intervaloBeacon, ui.Label18, ui.Label19, ui.cmbTomCW,
             ui.cmbVelocidadeCW, ui.chkTocarVoiceID, ui.Label5, ui.edtDuracaoVoiceID,
             ui.duracaoVoiceID, ui.Label10, ui.radVoiceIDHIGH, ui.radVoiceIDLOW, ui.cmbSeqVoiceID,
             ui.chkTocarBeepNoBeacon})
        widget->setEnabled(beacon);

    // 2. and 3. The rotation intervals apply only to rotating beeps.
    const bool rotateRx = ui.chkBeepRotativoNoRX->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.edtIntervaloBeepRotativoNoRX, ui.Label16, ui.intervaloTrocaBeepRX, ui.Label17})
        widget->setEnabled(rotateRx);
    const bool rotateLink = ui.chkBeepRotativoLink->isChecked();
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ui.edtIntervaloBeepRotativoLink, ui.Label22, ui.intervaloTrocaBeepLink, ui.Label21})
        widget->setEnabled(rotateLink);

    // 4. to 6. A two-way link has no separate link radio; one mode is always chosen.
    ui.chkRadioLinkDesabilitado->setVisible(ui.radOpConvencional->isChecked());
    if (!ui.radOpConvencional->isChecked() && !ui.RadOpLinkDuplex->isChecked())
        ui.radOpConvencional->setChecked(true);
    const bool conventional = ui.radOpConvencional->isChecked();
    ui.chkReproduzirBeaconNoLink->setVisible(conventional);

    // 7.
    const QString output = ui.chkSaidaLogica->isChecked()
                               ? QStringLiteral("Saída Lógica Ativa")
                               : QStringLiteral("Saída Lógica Desligada");
    if (ui.chkSaidaLogica->text() != output) {
        ui.chkSaidaLogica->setText(output);
        adjustAutoSize(ui.chkSaidaLogica);
    }

    // 8. The radios are named after the mode.
    const struct {
        QLabel *label;
        QString conventional;
        QString link;
    } names[] = {
        {ui.Label3, QStringLiteral("Rádio RX:"), QStringLiteral("Rádio A:")},
        {ui.Label20, QStringLiteral("Rádio Link:"), QStringLiteral("Rádio B:")},
        {ui.Label7, QStringLiteral("Recepção pelo RX"), QStringLiteral("Recepção pelo Rádio A")},
        {ui.Label15, QStringLiteral("Recepção pelo Link"), QStringLiteral("Recepção pelo Rádio B")},
    };
    for (const auto &name : names) {
        const QString &caption = conventional ? name.conventional : name.link;
        if (name.label->text() != caption) {
            name.label->setText(caption);
            adjustAutoSize(name.label);
        }
    }
    ui.chkTocarBeepNoLink->setVisible(conventional);

    // 9. Bold when checked; the whole style is set, so nothing else stays.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             ui.chkRptDesabilitado, ui.radOpConvencional, ui.RadOpLinkDuplex}) {
        QFont font = button->font();
        font.setBold(button->isChecked());
        font.setItalic(false);
        font.setUnderline(false);
        font.setStrikeOut(false);
        if (font != button->font()) {
            button->setFont(font);
            adjustAutoSize(button);
        }
    }
}
