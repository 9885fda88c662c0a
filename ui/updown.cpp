#include "updown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace colvetra {

UpDown::UpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    for (QToolButton *button : {m_up, m_down}) {
        button->setArrowType(button == m_up ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
    }
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    // Arrows have no caption: a screen reader says what they do.
    m_up->setAccessibleName(QStringLiteral("Aumentar"));
    m_down->setAccessibleName(QStringLiteral("Diminuir"));
    updateRangeText();
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::setBuddy(QLineEdit *edit)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = edit;
    if (m_buddy) {
        m_buddy->installEventFilter(this);
        display(m_position);
    }
}

void UpDown::setMinimum(int value)
{
    m_minimum = value;
    updateRangeText();
}

void UpDown::setMaximum(int value)
{
    m_maximum = value;
    updateRangeText();
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    updateRangeText();
}

void UpDown::setUnit(const QString &unit)
{
    m_unit = unit;
    updateRangeText();
}

QString UpDown::rangeText() const
{
    QString text = QStringLiteral("%1 a %2").arg(m_minimum).arg(m_maximum);
    if (!m_unit.isEmpty())
        text += QLatin1Char(' ') + m_unit;
    return text;
}

void UpDown::updateRangeText()
{
    // The arrows have no tooltip of their own, so theirs is this one.
    setToolTip(rangeText());
    setAccessibleDescription(rangeText());
}

int UpDown::position()
{
    if (m_buddy) {
        QString text = m_buddy->text().trimmed();
        text.remove(QLatin1Char('.'));
        text.remove(QLatin1Char(','));
        const QString group = QLocale().groupSeparator();
        if (!group.isEmpty())
            text.remove(group);
        bool ok = false;
        const qlonglong parsed = text.toLongLong(&ok, 10);
        if (ok)
            m_position = int(std::clamp<qlonglong>(parsed, m_minimum, m_maximum));
    }
    // Text that is not a number keeps the previous position, itself kept within the limits.
    m_position = std::clamp(m_position, m_minimum, m_maximum);
    display(m_position);
    return m_position;
}

void UpDown::setPosition(int value)
{
    m_position = value;
    display(value);
}

void UpDown::stepBy(int steps)
{
    const int current = position();
    const qlonglong next = qlonglong(current) + steps;
    setPosition(int(std::clamp<qlonglong>(next, m_minimum, m_maximum)));
}

QSize UpDown::sizeHint() const
{
    return QSize(17, 23);
}

void UpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int upHeight = height() / 2;
    m_up->setGeometry(0, 0, width(), upHeight);
    m_down->setGeometry(0, upHeight, width(), height() - upHeight);
}

bool UpDown::eventFilter(QObject *watched, QEvent *event)
{
    // In the edit, the arrow keys step the position like the buttons do, PageUp and PageDown
    // by ten, and the wheel turns it. The type goes first: an edit being destroyed still sends
    // events from its QWidget part, and comparing it with m_buddy would cast it to QLineEdit.
    const bool keyOrWheel = event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel;
    if (keyOrWheel && watched == m_buddy && isEnabled()) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return QWidget::eventFilter(watched, event);
            switch (key->key()) {
            case Qt::Key_Up:
                stepBy(1);
                return true;
            case Qt::Key_Down:
                stepBy(-1);
                return true;
            case Qt::Key_PageUp:
                stepBy(kPageStep);
                return true;
            case Qt::Key_PageDown:
                stepBy(-kPageStep);
                return true;
            default:
                break;
            }
        } else if (event->type() == QEvent::Wheel) {
            if (wheel(static_cast<QWheelEvent *>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::wheelEvent(QWheelEvent *event)
{
    if (!wheel(event))
        QWidget::wheelEvent(event);
}

bool UpDown::wheel(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    // A notch is 120 eighths of a degree; fine-grained wheels send less at a time.
    m_wheelDelta += delta;
    const int steps = m_wheelDelta / 120;
    m_wheelDelta -= steps * 120;
    if (steps != 0)
        stepBy(steps);
    event->accept();
    return true;
}

void UpDown::display(int value)
{
    if (m_buddy)
        m_buddy->setText(QString::number(value));
}

} // namespace colvetra
