/*
 * Shows the store's text in a read-only widget that keeps a limited number of lines. Arrivals
 * collect in m_pending until a single-shot timer has refresh() add them in one edit. m_replace
 * makes that edit set the whole text instead, after a clear or when the pending text alone fills
 * the document.
 */
#include "documentconsole.h"

#include "consolebuffer.h"

#include <QScrollBar>
#include <QTextCursor>

namespace colvetra::bench {

DocumentConsole::DocumentConsole(ConsoleBuffer *buffer, QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setMaximumBlockCount(kDocumentLines);
    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(0, 255, 14));
    setPalette(colours);

    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &DocumentConsole::refresh);
    connect(buffer, &ConsoleBuffer::appended, this, &DocumentConsole::onAppended);
    connect(buffer, &ConsoleBuffer::cleared, this, &DocumentConsole::onCleared);
}

void DocumentConsole::onAppended(const QString &text)
{
    m_pending += text;
    m_pendingBreaks += text.count(QLatin1Char('\n'));
    // Lines the document would drop at once are not worth adding.
    if (m_pendingBreaks > 2 * kDocumentLines) {
        // Steps back over kDocumentLines breaks and keeps what follows. If the limit were 100, the
        // 201st break would leave 99, so the next cut would be 102 breaks away.
        qsizetype cut = m_pending.size();
        for (int i = 0; i < kDocumentLines && cut > 0; ++i)
            cut = m_pending.lastIndexOf(QLatin1Char('\n'), cut - 1);
        m_pending.remove(0, cut + 1);
        m_pendingBreaks = m_pending.count(QLatin1Char('\n'));
        m_replace = true;
    }
    // A running timer is left alone: restarting it on each arrival would put off the refresh while
    // data kept coming.
    if (!m_frame.isActive())
        m_frame.start();
}

void DocumentConsole::onCleared()
{
    m_pending.clear();
    m_pendingBreaks = 0;
    m_replace = true;
    if (!m_frame.isActive())
        m_frame.start();
}

void DocumentConsole::refresh()
{
    QScrollBar *bar = verticalScrollBar();
    // Read before the edit changes the maximum, so a view scrolled up is not pulled to the end.
    const bool following = bar->value() >= bar->maximum();
    if (m_replace) {
        setPlainText(m_pending);
    } else {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_pending);
    }
    m_pending.clear();
    m_pendingBreaks = 0;
    m_replace = false;
    if (following)
        bar->setValue(bar->maximum());
}

} // namespace colvetra::bench
