/*
 * Turns a QLabel into something that can be clicked with the mouse or the keyboard, and draws a
 * focus frame around its text. The mouse handlers share m_pressed, set on press and used up on
 * release, while the keys go through click(); both ways end in clicked().
 */
#include "clickablelabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace colvetra {

ClickableLabel::ClickableLabel(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableLabel::click()
{
    emit clicked();
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears this, so the left release no
    // longer counts as a click.
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release inside the label, as for a button.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad arrives with KeypadModifier, which must not count as a modifier
    // here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (plain && !event->isAutoRepeat()) {
            event->accept();
            click();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // A label draws no focus of its own: frame the caption, as a link in a browser.
    QRect caption =
        style()->itemTextRect(fontMetrics(), contentsRect(), alignment(), isEnabled(), text());
    // Two pixels wider on each side and one taller, then cut to the label: text spanning x 0 to 50
    // gets a frame from 0 to 52.
    caption = caption.adjusted(-2, -1, 2, 1).intersected(rect());
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = caption;
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

} // namespace colvetra
