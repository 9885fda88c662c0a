#include "portcombobox.h"

#include "portname.h"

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

void PortComboBox::addBoards(const QList<Board> &boards)
{
    const int current = currentIndex();
    int row = 0;
    for (const Board &board : boards) {
        QString listText = board.name + QStringLiteral(" — ") + board.port;
        if (!board.note.isEmpty())
            listText += QStringLiteral(" (%1)").arg(board.note);
        insertItem(row, board.name);
        setItemData(row, listText, kListTextRole);
        setItemData(row, listText, Qt::AccessibleTextRole);
        setItemData(row, board.port, Qt::ToolTipRole);
        setItemData(row, true, kBoardRole);
        ++row;
    }
    if (row > 0 && current >= 0)
        insertSeparator(row);
    // The first item stays chosen, as it is when there are only ports.
    setCurrentIndex(count() > 0 ? 0 : -1);
    view()->setMinimumWidth(std::max(view()->minimumWidth(), view()->sizeHintForColumn(0) + 24));
    updateToolTip();
}

bool PortComboBox::isBoard(int index) const
{
    return itemData(index, kBoardRole).toBool();
}

int PortComboBox::findItem(const QString &text, bool board) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == text && isBoard(i) == board)
            return i;
    }
    return -1;
}

QString PortComboBox::shortName(const QString &name)
{
    return portname::shortName(name);
}

QString PortComboBox::fullPath(const QString &name, const QString &systemLocation)
{
    return systemLocation.isEmpty() ? portname::path(name) : systemLocation;
}

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void PortComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox draws itself, with the short name in place of the item's text, given the
    // whole of the field.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const Display shown = display();
    painter.setFont(shown.font);
    style()->drawItemText(&painter, shown.field, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), shown.text);
}

PortComboBox::Display PortComboBox::display() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    Display shown;
    shown.field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The field may reach towards the arrow, short of the arrow itself.
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (arrow.isValid() && arrow.left() >= shown.field.right())
        shown.field.setRight(std::max(shown.field.right(), arrow.center().x() - 6));
    shown.text = shortName(currentText());
    // "ttyUSB0" is a few pixels wider than the box was drawn for: letters set a little closer
    // keep the name whole; only what still does not fit is shortened in the middle.
    for (qreal spacing : {0.0, -0.3, -0.6}) {
        shown.font = font();
        if (spacing != 0.0)
            shown.font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        if (QFontMetrics(shown.font).horizontalAdvance(shown.text) <= shown.field.width())
            return shown;
    }
    shown.text =
        QFontMetrics(shown.font).elidedText(shown.text, Qt::ElideMiddle, shown.field.width());
    return shown;
}

QString PortComboBox::displayText() const
{
    return display().text;
}

void PortComboBox::updateToolTip()
{
    const int index = currentIndex();
    setToolTip(index >= 0 ? itemData(index, Qt::ToolTipRole).toString() : QString());
}

} // namespace colvetra
