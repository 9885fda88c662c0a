#include "updown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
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

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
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
    // The arrow keys in the edit step the position like the buttons do.
    if (watched == m_buddy && event->type() == QEvent::KeyPress && isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::display(int value)
{
    if (m_buddy)
        m_buddy->setText(QString::number(value));
}

} // namespace colvetra
