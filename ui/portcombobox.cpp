#include "portcombobox.h"

#include <QAbstractItemView>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace colvetra {

namespace {

// Draws the drop-down's items with their long text; the box keeps the item's own text.
class ListTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString text = index.data(PortComboBox::kListTextRole).toString();
        if (!text.isEmpty())
            option->text = text;
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget *parent) : QComboBox(parent)
{
    setItemDelegate(new ListTextDelegate(this));
    connect(this, &QComboBox::currentIndexChanged, this, &PortComboBox::updateToolTip);
}

void PortComboBox::setPorts(const QStringList &names, const QList<PortInfo> &known)
{
    clear();
    int widest = 0;
    const QFontMetrics metrics = view()->fontMetrics();
    for (const QString &name : names) {
        const auto info = std::find_if(known.begin(), known.end(), [&name](const PortInfo &port) {
            return port.name == name || (!name.isEmpty() && port.systemLocation == name);
        });
        const QString location = info != known.end() ? info->systemLocation : QString();
        const QString description = info != known.end() ? portDescription(*info) : QString();
        const QString listText =
            description.isEmpty() ? name : name + QStringLiteral(" — ") + description;
        // A combo box that gains its first item selects it.
        addItem(name);
        const int row = count() - 1;
        setItemData(row, listText, kListTextRole);
        setItemData(row, listText, Qt::AccessibleTextRole);
        setItemData(row, fullPath(name, location), Qt::ToolTipRole);
        widest = std::max(widest, metrics.horizontalAdvance(listText));
    }
    // The box is narrow; its list opens wide enough for the descriptions.
    view()->setMinimumWidth(widest + 24);
    updateToolTip();
}

QString PortComboBox::shortName(const QString &name)
{
    const QString dev = QStringLiteral("/dev/");
    return name.startsWith(dev) && name.size() > dev.size() ? name.mid(dev.size()) : name;
}

QString PortComboBox::fullPath(const QString &name, const QString &systemLocation)
{
    if (!systemLocation.isEmpty())
        return systemLocation;
#ifdef Q_OS_UNIX
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
#endif
    return name;
}

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void PortComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox draws itself, with the short name in place of the item's text.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = displayText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString PortComboBox::displayText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(shortName(currentText()), Qt::ElideMiddle, field.width());
}

void PortComboBox::updateToolTip()
{
    const int index = currentIndex();
    setToolTip(index >= 0 ? itemData(index, Qt::ToolTipRole).toString() : QString());
}

} // namespace colvetra
