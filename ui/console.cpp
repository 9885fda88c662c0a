#include "console.h"

#include "consolebuffer.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

namespace colvetra {

Console::Console(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, QColor(0, 255, 14));
    }
    setPalette(colours);

    // The scroll bar's range follows the text; when the bar comes or goes the rows narrow
    // or widen.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &Console::updateColumns);
    // The bar is shown and hidden through its container, also while the console is hidden.
    if (QWidget *container = verticalScrollBar()->parentWidget())
        container->installEventFilter(this);
}

void Console::setBuffer(ConsoleBuffer *buffer)
{
    if (m_buffer)
        disconnect(m_buffer, nullptr, this, nullptr);
    m_buffer = buffer;
    clear();
    if (!m_buffer)
        return;
    QString text = m_buffer->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty())
        onAppended(text);
    connect(m_buffer, &ConsoleBuffer::appended, this, &Console::onAppended);
    connect(m_buffer, &ConsoleBuffer::cleared, this, &Console::onCleared);
    connect(m_buffer, &ConsoleBuffer::trimmed, this, &Console::onTrimmed);
    updateColumns();
}

int Console::columns() const
{
    qreal width;
    if (isVisible()) {
        width = viewport()->width();
    } else {
        // A hidden console has not laid out its viewport yet: work it out from its own size.
        width = this->width() - 2 * frameWidth();
        if (verticalScrollBar()->isVisibleTo(this))
            width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    width -= 2 * document()->documentMargin();
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M'));
    if (advance <= 0)
        return 0;
    return std::max(1, int(std::floor(width / advance)));
}

void Console::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    updateColumns();
}

void Console::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    updateColumns();
}

bool Console::viewportEvent(QEvent *event)
{
    const bool handled = QPlainTextEdit::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        updateColumns();
    return handled;
}

void Console::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateColumns();
}

bool Console::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        updateColumns();
    return QPlainTextEdit::eventFilter(watched, event);
}

void Console::onAppended(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (following)
        bar->setValue(bar->maximum());
}

void Console::onCleared()
{
    clear();
}

void Console::onTrimmed(int count)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // Removing up to the start of block count drops the first count lines with their breaks.
    if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count))
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void Console::updateColumns()
{
    if (m_buffer)
        m_buffer->setWrapColumns(columns());
}

} // namespace colvetra
