#include "console.h"

#include "consolebuffer.h"
#include "dialogs.h"
#include "error.h"
#include "safefile.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace colvetra {

namespace {

constexpr int kMargin = 4; // pixels between the frame and the text, as a text area leaves
// Output that keeps coming is shown 20 times a second at most (never more than once a frame),
// and the scroll bar that follows it moves twice a second (painting it costs as much as
// painting the rows).
constexpr int kSteadyMs = 50;
constexpr int kBarMs = 500;

// A TrueType fixed-pitch face of the system: "Courier" is a bitmap font on Windows, where
// Consolas comes with every version since Vista (Courier New before it). At 13 pixels, 73
// columns of any of them fit beside the scroll bar.
QStringList fixedPitchFamilies()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Consolas"), QStringLiteral("Courier New")};
#else
    return {QStringLiteral("Courier")};
#endif
}

} // namespace

Console::Console(QWidget *parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the view is painted by paintEvent, so scrolling can move the pixels
    // already painted instead of painting every row again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    QFont font;
    font.setFamilies(fixedPitchFamilies());
    font.setPixelSize(13);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    setFont(font);
    prepareGlyphs();

    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, QColor(0, 255, 14));
    }
    setPalette(colours);
    verticalScrollBar()->setSingleStep(1);

    m_frame.setObjectName(QStringLiteral("consoleFrame"));
    m_frame.setParent(this);
    m_frame.setSingleShot(true);
    m_frame.setInterval(kSteadyMs);
    connect(&m_frame, &QTimer::timeout, this, &Console::refresh);
    m_bar.setObjectName(QStringLiteral("consoleScrollBar"));
    m_bar.setParent(this);
    m_bar.setSingleShot(true);
    m_bar.setInterval(kBarMs);
    connect(&m_bar, &QTimer::timeout, this, &Console::refreshScrollBar);
    // A stale bar is brought up to date before the user takes it.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &Console::refreshScrollBar);
}

Console::~Console() = default;

void Console::setBuffer(ConsoleBuffer *buffer)
{
    if (m_buffer)
        disconnect(m_buffer, nullptr, this, nullptr);
    m_buffer = buffer;
    m_following = true;
    m_wholeView = true;
    m_top = 0;
    m_paintedEnd = 0;
    if (m_buffer) {
        connect(m_buffer, &ConsoleBuffer::changed, this, &Console::onChanged);
        connect(m_buffer, &ConsoleBuffer::cleared, this, &Console::onCleared);
    }
    refresh();
}

void Console::setDialogs(Dialogs *dialogs)
{
    m_dialogs = dialogs;
}

QString Console::toPlainText() const
{
    return m_buffer ? m_buffer->text().replace(QLatin1String("\r\n"), QLatin1String("\n"))
                    : QString();
}

int Console::columns() const
{
    return m_buffer ? m_buffer->wrapColumns() : ConsoleBuffer::kColumns;
}

int Console::rowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int Console::rowTop(int visibleIndex) const
{
    return kMargin + visibleIndex * rowHeight();
}

int Console::pageRows() const
{
    // A console that was never shown has not laid out its viewport yet.
    const int height = isVisible() ? viewport()->height() : this->height() - 2 * frameWidth();
    return std::max(1, (height - 2 * kMargin) / rowHeight());
}

QStringList Console::visibleRows() const
{
    QStringList rows;
    if (!m_buffer)
        return rows;
    const qint64 first = m_top - m_buffer->droppedRows();
    const int shown = (viewport()->height() - kMargin + rowHeight() - 1) / rowHeight();
    for (int i = 0; i < shown; ++i) {
        const qint64 index = first + i;
        if (index < 0 || index >= m_buffer->rowCount())
            break;
        rows << m_buffer->rowAt(index).toString();
    }
    return rows;
}

void Console::onChanged()
{
    // Each wake-up costs more than the painting itself, so the view catches up with the
    // arrival that finds it a pace behind, and otherwise waits: for a later arrival while
    // output keeps coming, or for the timer once it stops.
    const qint64 since = m_paceClock.isValid() ? m_paceClock.elapsed() : kSteadyMs;
    if (since >= kSteadyMs) {
        refresh();
        return;
    }
    m_frame.start();
}

void Console::onCleared()
{
    m_following = true;
    m_wholeView = true;
    m_top = 0;
    m_paintedEnd = 0;
}

void Console::refresh()
{
    m_frame.stop();
    m_paceClock.start();
    const qint64 dropped = m_buffer ? m_buffer->droppedRows() : 0;
    const qint64 count = m_buffer ? m_buffer->rowCount() : 0;
    const qint64 end = dropped + count;
    const int page = pageRows();
    const qint64 lastTop = std::max<qint64>(0, count - page);
    const qint64 top =
        m_following ? dropped + lastTop : std::clamp(m_top, dropped, dropped + lastTop);
    const qint64 moved = top - m_top;
    m_top = top;

    // Painting a scroll bar costs as much as painting the rows: while the view follows the
    // output its bar moves a few times a second, not every frame. It is exact at once when
    // the user has scrolled, and when it has to appear or go.
    const bool barNeeded = lastTop > 0;
    if (!m_following || barNeeded != (verticalScrollBar()->maximum() > 0) || !isVisible() ||
        !m_barClock.isValid() || m_barClock.elapsed() >= kBarMs)
        refreshScrollBar();
    else if (!m_bar.isActive())
        m_bar.start();

    if (!isVisible()) {
        // Nothing to paint; the view catches up when it is shown.
        m_paintedEnd = end;
        m_wholeView = true;
        return;
    }
    if (m_wholeView || moved < 0 || moved >= page) {
        viewport()->update();
    } else {
        // Rows move up as whole rows: move the pixels already painted, then paint the rows
        // that changed (the last one shown before may have grown) and the new ones.
        if (moved > 0)
            viewport()->scroll(0, -int(moved) * rowHeight());
        const qint64 firstChanged = std::max<qint64>(m_paintedEnd - 1, top) - top;
        if (firstChanged <= page && end > m_paintedEnd - 1) {
            const int y = rowTop(int(firstChanged));
            viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
        }
    }
    m_wholeView = false;
    m_paintedEnd = end;
}

void Console::refreshScrollBar()
{
    m_bar.stop();
    m_barClock.start();
    const qint64 dropped = m_buffer ? m_buffer->droppedRows() : 0;
    const qint64 count = m_buffer ? m_buffer->rowCount() : 0;
    const int page = pageRows();
    const qint64 lastTop = std::max<qint64>(0, count - page);
    QScrollBar *bar = verticalScrollBar();
    m_settingBar = true;
    bar->setRange(0, int(std::min<qint64>(lastTop, INT_MAX)));
    bar->setPageStep(page);
    bar->setValue(int(std::clamp(m_top - dropped, qint64(0), lastTop)));
    m_settingBar = false;
}

void Console::prepareGlyphs()
{
    // Glyphs of the printable ASCII characters, looked up once: most rows are drawn from them
    // as a run at fixed positions, without laying the text out again at every frame.
    m_rawFont = QRawFont::fromFont(font());
    m_glyphs.fill(0);
    m_advance = 0;
    if (!m_rawFont.isValid())
        return;
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii += QChar(c);
    QList<quint32> glyphs = m_rawFont.glyphIndexesForString(ascii);
    if (glyphs.size() != ascii.size())
        return;
    for (qsizetype i = 0; i < ascii.size(); ++i)
        m_glyphs[0x20 + i] = glyphs.at(i);
    const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes({m_glyphs['M']});
    m_advance = advances.isEmpty() ? 0 : advances.first().x();
}

void Console::paintRow(QPainter &painter, QStringView row, int baseline)
{
    if (m_advance > 0) {
        m_rowGlyphs.resize(row.size());
        m_rowPositions.resize(row.size());
        bool plain = true;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const char16_t c = row.at(i).unicode();
            const quint32 glyph = c < 0x7F ? m_glyphs[c] : 0;
            if (glyph == 0) {
                plain = false;
                break;
            }
            m_rowGlyphs[i] = glyph;
            m_rowPositions[i] = QPointF(kMargin + i * m_advance, baseline);
        }
        if (plain) {
            QGlyphRun run;
            run.setRawFont(m_rawFont);
            run.setGlyphIndexes(m_rowGlyphs);
            run.setPositions(m_rowPositions);
            painter.drawGlyphRun(QPointF(0, 0), run);
            return;
        }
    }
    // Accents, other scripts, control characters: laid out as text.
    painter.drawText(QPoint(kMargin, baseline), row.toString());
}

void Console::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, palette().brush(QPalette::Base));
    if (!m_buffer)
        return;
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const int height = rowHeight();
    const int ascent = fontMetrics().ascent();
    const qint64 first = m_top - m_buffer->droppedRows();
    const qint64 count = m_buffer->rowCount();
    const int from = std::max(0, (area.top() - kMargin) / height);
    const int to = (area.bottom() - kMargin) / height;
    for (int i = from; i <= to; ++i) {
        const qint64 index = first + i;
        if (index >= count)
            break;
        if (index < 0)
            continue;
        const QStringView row = m_buffer->rowAt(index);
        if (!row.isEmpty())
            paintRow(painter, row, rowTop(i) + ascent);
    }
}

void Console::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_wholeView = true;
    refresh();
}

void Console::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    m_wholeView = true;
    refresh();
}

void Console::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        prepareGlyphs();
        m_wholeView = true;
        refresh();
    }
}

void Console::scrollContentsBy(int, int dy)
{
    if (m_settingBar || !m_buffer)
        return; // refresh() paints what it moved itself
    // The user moved the scroll bar (or the wheel or a key did): the view stays where the
    // user put it, unless that is the end.
    QScrollBar *bar = verticalScrollBar();
    m_bar.stop(); // what the user set stands
    m_top = m_buffer->droppedRows() + bar->value();
    m_following = bar->value() >= bar->maximum();
    if (std::abs(dy) < pageRows())
        viewport()->scroll(0, dy * rowHeight());
    else
        viewport()->update();
}

QMenu *Console::createContextMenu()
{
    auto *menu = new QMenu(this);
    QAction *save = menu->addAction(QStringLiteral("Salvar Console..."));
    save->setObjectName(QStringLiteral("salvarConsole"));
    connect(save, &QAction::triggered, this, &Console::saveToFile);
    emit contextMenuCreated(menu);
    return menu;
}

void Console::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void Console::saveToFile()
{
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<Dialogs>();
        m_dialogs = m_ownDialogs.get();
    }
    // Taken before the dialog opens: that is what the user asked to save.
    QString text = m_buffer ? m_buffer->text() : QString();
    const QString path =
        m_dialogs->saveFileName(this, QStringLiteral("Salvar Console"),
                                QStringLiteral("Texto (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    try {
        safefile::write(path, text.toUtf8());
    } catch (const Error &error) {
        m_dialogs->message(this, error.text());
    }
}

} // namespace colvetra
