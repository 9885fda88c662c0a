#include "accessibility.h"

#include "clickablelabel.h"
#include "console.h"
#include "record.h"
#include "ui_frmprincipal.h"
#include "updown.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace colvetra {

namespace {

// An up-down: a spin box whose value is the number in its edit.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit UpDownAccessible(UpDown *upDown) : QAccessibleWidget(upDown, QAccessible::SpinBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return upDown()->buddy() ? upDown()->buddy()->text() : QString();
        return QAccessibleWidget::text(kind);
    }

    // The value shown; reading it does not bring it within the limits, as a read by the window
    // would, so asking changes nothing.
    QVariant currentValue() const override
    {
        bool ok = false;
        const int value = upDown()->buddy() ? upDown()->buddy()->text().trimmed().toInt(&ok) : 0;
        return ok ? QVariant(value) : QVariant();
    }
    void setCurrentValue(const QVariant &value) override
    {
        upDown()->setPosition(std::clamp(value.toInt(), upDown()->minimum(), upDown()->maximum()));
    }
    QVariant maximumValue() const override { return upDown()->maximum(); }
    QVariant minimumValue() const override { return upDown()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (!upDown()->isEnabled())
            return;
        if (action == increaseAction())
            upDown()->stepBy(1);
        else if (action == decreaseAction())
            upDown()->stepBy(-1);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    UpDown *upDown() const { return static_cast<UpDown *>(object()); }
};

// The link label: a link that a press opens.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            if (label()->isEnabled())
                label()->click();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    ClickableLabel *label() const { return static_cast<ClickableLabel *>(object()); }
};

// The main window, with its open pop-up menus as its last children.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + int(openMenus().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QMenu *> menus = openMenus();
        index -= own;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index))
                                    : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child)
            return own;
        const int menu = int(openMenus().indexOf(qobject_cast<QMenu *>(child->object())));
        return menu < 0 ? -1 : QAccessibleWidget::childCount() + menu;
    }

private:
    QList<QMenu *> openMenus() const
    {
        QList<QMenu *> menus;
        const QList<QMenu *> all =
            widget()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        for (QMenu *menu : all) {
            if (menu->isVisible())
                menus << menu;
        }
        return menus;
    }
};

// The console: read-only text, its lines as the buffer holds them (stamps are not text)
// joined with '\n', the caret at the end, where new output comes, and the selection.
// Offsets count from the first line held.
class ConsoleAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ConsoleAccessible(Console *console)
        : QAccessibleWidget(console, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.editable = false;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && console()->accessibleName().isEmpty())
            return QStringLiteral("Console");
        if (kind == QAccessible::Value)
            return text(0, characterCount());
        return QAccessibleWidget::text(kind);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !console()->hasSelection())
            return;
        *startOffset = offsetOf(console()->selectionStart());
        *endOffset = offsetOf(console()->selectionEnd());
    }
    int selectionCount() const override { return console()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            console()->clearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            console()->select(positionOf(startOffset), positionOf(endOffset));
    }

    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {} // read-only: the caret stays at the end

    QString text(int startOffset, int endOffset) const override
    {
        const ConsoleBuffer *buffer = console()->buffer();
        QString text;
        if (!buffer || endOffset <= startOffset)
            return text;
        qint64 at = 0;
        for (qint64 line = buffer->firstLine(); line < buffer->endLine() && at < endOffset;
             ++line) {
            const QStringView shown = buffer->lineAt(line);
            const bool last = line + 1 == buffer->endLine();
            const qint64 length = shown.size() + (last ? 0 : 1);
            if (at + length > startOffset) {
                const qint64 from = std::max<qint64>(startOffset - at, 0);
                const qint64 to = std::min<qint64>(endOffset - at, length);
                text += shown.mid(from, std::min<qint64>(to, shown.size()) - from);
                if (!last && to > shown.size())
                    text += QLatin1Char('\n');
            }
            at += length;
        }
        return text;
    }
    int characterCount() const override
    {
        const ConsoleBuffer *buffer = console()->buffer();
        if (!buffer)
            return 0;
        // length() counts each break as two characters; here it is one.
        return int(std::min<qint64>(
            buffer->length() - (buffer->completeEnd() - buffer->firstLine()), INT_MAX));
    }

    QRect characterRect(int offset) const override
    {
        const QPoint point = console()->pointOf(positionOf(offset));
        if (point.isNull())
            return QRect();
        const QFontMetrics metrics = console()->fontMetrics();
        return QRect(console()->viewport()->mapToGlobal(point),
                     QSize(metrics.horizontalAdvance(QLatin1Char('M')), metrics.height()));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return offsetOf(console()->positionAt(console()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    Console *console() const { return static_cast<Console *>(object()); }

    int offsetOf(Console::Position position) const
    {
        const ConsoleBuffer *buffer = console()->buffer();
        if (!buffer || position.line < buffer->firstLine())
            return 0;
        qint64 at = 0;
        for (qint64 line = buffer->firstLine(); line < position.line; ++line)
            at += buffer->lineAt(line).size() + 1;
        return int(at + position.column);
    }
    Console::Position positionOf(int offset) const
    {
        const ConsoleBuffer *buffer = console()->buffer();
        if (!buffer)
            return {};
        qint64 at = 0;
        for (qint64 line = buffer->firstLine(); line < buffer->endLine(); ++line) {
            const qint64 length = buffer->lineAt(line).size();
            if (offset <= at + length || line + 1 == buffer->endLine())
                return {line, std::clamp<qsizetype>(offset - at, 0, length)};
            at += length + 1;
        }
        return {};
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("colvetra::Console"))
        return new ConsoleAccessible(static_cast<Console *>(object));
    if (className == QLatin1String("colvetra::UpDown"))
        return new UpDownAccessible(static_cast<UpDown *>(object));
    if (className == QLatin1String("colvetra::ClickableLabel"))
        return new LinkAccessible(static_cast<ClickableLabel *>(object));
    if (className == QLatin1String("TfrmPrincipal"))
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// A setting as the window names it beside its control: its label, without a caption's colon.
QString nameOf(record::Setting setting)
{
    QString name = QString::fromUtf8(record::field(setting).label);
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

void describeEdits(Ui::TfrmPrincipal &ui)
{
    // A screen reader names an edit from its label, or else from its group's title; each gets
    // the caption beside or above it, with the unit the window shows ("S" is seconds). Under
    // their group's title, the window calls the durations and intervals by a shorter caption
    // than the setting's label.
    using record::Setting;
    const QString interval = QStringLiteral("Intervalo");
    const QString hours = QStringLiteral("horas");
    const struct {
        QLabel *label;
        QLineEdit *edit;
        UpDown *upDown;
        QString name;
        QString unit;
    } edits[] = {
        {ui.lblIndicativo, ui.edtIndicativo, nullptr, nameOf(Setting::Callsign), {}},
        {ui.lblIntervaloBeacon, ui.edtIntervaloBeacon, ui.intervaloBeacon, interval, {}},
        {ui.lblDuracaoVoiceID, ui.edtDuracaoVoiceID, ui.duracaoVoiceID, QStringLiteral("Duração"),
         QStringLiteral("segundos")},
        {ui.lblIntervaloBeepRotativoNoRX, ui.edtIntervaloBeepRotativoNoRX, ui.intervaloTrocaBeepRX,
         interval, hours},
        {ui.lblIntervaloBeepRotativoLink, ui.edtIntervaloBeepRotativoLink,
         ui.intervaloTrocaBeepLink, interval, hours},
        {ui.lblTempoMaxTX, ui.edtTempoMaxTX, ui.duracaoTOT, nameOf(Setting::Tot), {}},
        {ui.lblTolerancia, ui.edtTolerancia, nullptr, nameOf(Setting::Tolerance), {}},
        {ui.lblCooler, ui.edtCooler, ui.duracaoCooler, nameOf(Setting::Cooler), {}},
        {ui.lblSenha, ui.edtSenha, nullptr, nameOf(Setting::Password), {}},
    };
    for (const auto &entry : edits) {
        QString name = entry.name;
        if (!entry.unit.isEmpty())
            name += QStringLiteral(" (") + entry.unit + QLatin1Char(')');
        entry.label->setBuddy(entry.edit);
        entry.edit->setAccessibleName(name);
        if (entry.upDown) {
            entry.upDown->setUnit(entry.unit);
            entry.upDown->setAccessibleName(name);
            entry.edit->setAccessibleDescription(entry.upDown->rangeText());
        }
    }
}

void describeLists(Ui::TfrmPrincipal &ui)
{
    // On Linux Qt names a combo box by its current value whatever it is told, so the caption
    // must come from a label that has it as its buddy. Two have no caption of their own: they
    // get a label that is never shown (label null here), which the accessibility tree still
    // carries. The radios' lists are named after the conventional mode's captions.
    using record::Setting;
    const struct {
        QLabel *label;
        const char *hiddenLabel;
        QComboBox *combo;
        QString name;
    } combos[] = {
        {ui.lblPorta, nullptr, ui.cmbSerial, QStringLiteral("Porta")},
        {ui.lblTomVelocidadeCW, nullptr, ui.cmbTomCW, nameOf(Setting::CwTone)},
        {nullptr, "lblVelocidadeCW", ui.cmbVelocidadeCW, nameOf(Setting::CwSpeed)},
        {nullptr, "lblSeqVoiceID", ui.cmbSeqVoiceID, nameOf(Setting::VoiceIdOrder)},
        {ui.lblRecepcaoRX, nullptr, ui.cmbBeepRX, QStringLiteral("Recepção pelo RX")},
        {ui.lblRecepcaoLink, nullptr, ui.cmbBeepLink, QStringLiteral("Recepção pelo Link")},
        {ui.lblCOSRX, nullptr, ui.cmbCOSRX, QStringLiteral("Rádio RX")},
        {ui.lblCOSLINK, nullptr, ui.cmbCOSLINK, QStringLiteral("Rádio Link")},
    };
    for (const auto &entry : combos) {
        QLabel *label = entry.label;
        if (!label) {
            label = new QLabel(entry.name, entry.combo->parentWidget());
            label->setObjectName(QString::fromLatin1(entry.hiddenLabel));
            label->hide();
        }
        label->setBuddy(entry.combo);
        // Where the platform lets a combo box have a name of its own (not Linux).
        entry.combo->setAccessibleName(entry.name);
    }
}

} // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void describeControls(Ui::TfrmPrincipal &ui)
{
    describeEdits(ui);
    describeLists(ui);
    // Tab goes down the left column, then to the link below it, then to the console.
    QWidget::setTabOrder(ui.chkRadioLinkDesabilitado, ui.lblSite);
}

} // namespace colvetra
