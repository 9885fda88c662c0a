#include "accessibility.h"

#include "clickablelabel.h"
#include "updown.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QMenu>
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

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("colvetra::UpDown"))
        return new UpDownAccessible(static_cast<UpDown *>(object));
    if (className == QLatin1String("colvetra::ClickableLabel"))
        return new LinkAccessible(static_cast<ClickableLabel *>(object));
    if (className == QLatin1String("TfrmPrincipal"))
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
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

} // namespace colvetra
