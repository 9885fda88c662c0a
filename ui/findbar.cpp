#include "findbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace colvetra {

namespace {

const QString kResults = QStringLiteral("Resultados");

QToolButton *button(QWidget *parent, const QString &name, const QString &text,
                    const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(accessibleName);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FindBar::FindBar(QWidget *parent)
    : QWidget(parent), m_term(new QLineEdit(this)), m_case(new QCheckBox(this)),
      m_status(new QLabel(this))
{
    // The console writes in a fixed-pitch font; the bar is an ordinary control. Its colours
    // are the window's (the console's green on black is its view's alone), so it follows a
    // light or dark theme as the rest of the window does.
    setFont(QApplication::font());
    setAutoFillBackground(true);

    m_term->setObjectName(QStringLiteral("findTerm"));
    m_term->setAccessibleName(QStringLiteral("Localizar"));
    m_term->setPlaceholderText(QStringLiteral("Localizar"));
    m_term->installEventFilter(this);
    m_case->setObjectName(QStringLiteral("findCase"));
    m_case->setText(QStringLiteral("Diferenciar maiúsculas"));
    m_case->setAccessibleName(QStringLiteral("Diferenciar maiúsculas"));
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setAccessibleName(kResults);
    m_status->setMinimumWidth(
        m_status->fontMetrics().horizontalAdvance(QStringLiteral("00000 de 00000")));
    QToolButton *previous = button(this, QStringLiteral("findPrevious"), QStringLiteral("▲"),
                                   QStringLiteral("Anterior"));
    QToolButton *next =
        button(this, QStringLiteral("findNext"), QStringLiteral("▼"), QStringLiteral("Próximo"));
    QToolButton *close =
        button(this, QStringLiteral("findClose"), QStringLiteral("✕"), QStringLiteral("Fechar"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(m_term, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_case);
    layout->addWidget(m_status);
    layout->addWidget(close);
    setFocusProxy(m_term);

    connect(m_term, &QLineEdit::textChanged, this, &FindBar::termChanged);
    connect(m_case, &QCheckBox::toggled, this, &FindBar::termChanged);
    connect(previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);
}

QString FindBar::term() const
{
    return m_term->text();
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return m_case->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FindBar::setStatus(const QString &text)
{
    if (m_status->text() == text)
        return;
    m_status->setText(text);
    // A screen reader reads a label's name, not its text: the count goes into the name, and a
    // new name is told to it as it changes.
    m_status->setAccessibleName(text.isEmpty() ? kResults : kResults + QStringLiteral(": ") + text);
}

QString FindBar::status() const
{
    return m_status->text();
}

void FindBar::open()
{
    show();
    m_term->setFocus(Qt::ShortcutFocusReason);
    m_term->selectAll();
}

// The clear button's picture is read by Qt's image readers, which load their plugins: not
// worth doing at start-up for a bar that is hidden until asked for.
void FindBar::showEvent(QShowEvent *event)
{
    m_term->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_term && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace colvetra
