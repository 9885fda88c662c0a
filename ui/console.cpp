#include "console.h"

#include "consolebuffer.h"
#include "consoletext.h"
#include "dialogs.h"
#include "error.h"
#include "findbar.h"
#include "linestamp.h"
#include "safefile.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

namespace colvetra {

namespace {

constexpr int kMargin = 4; // pixels between the frame and the text, as a text area leaves
// Output that keeps coming is shown 20 times a second at most (never more than once a frame),
// and the scroll bar that follows it moves twice a second (painting it costs as much as
// painting the rows).
constexpr int kSteadyMs = 50;
constexpr int kBarMs = 500;
// Matches found, and the one found last.
const QColor kMark(170, 120, 0);
const QColor kCurrentMark(255, 170, 0);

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

Console::Console(QWidget *parent)
    : QAbstractScrollArea(parent), m_findBar(new FindBar(this)), m_finder(m_findBar)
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
    setFont(font); // its glyphs are looked up when the console is first shown

    // Green on black in the view alone: the find bar and the scroll bar keep the window's
    // colours, light or dark.
    QPalette colours = viewport()->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, QColor(0, 255, 14));
    }
    viewport()->setPalette(colours);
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
    viewport()->setCursor(Qt::IBeamCursor);

    m_findBar->setObjectName(QStringLiteral("findBar"));
    m_findBar->hide();
    connect(m_findBar, &FindBar::termChanged, this, &Console::onFindChanged);
    connect(m_findBar, &FindBar::nextRequested, this, &Console::findNext);
    connect(m_findBar, &FindBar::previousRequested, this, &Console::findPrevious);
    connect(m_findBar, &FindBar::closeRequested, this, &Console::closeFind);
    // The keys work in the console and in its find bar.
    const auto shortcut = [this](const QKeySequence &keys, void (Console::*slot)()) {
        auto *key = new QShortcut(keys, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence::Find, &Console::openFind);
    shortcut(QKeySequence(Qt::Key_F3), &Console::findNext);
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &Console::findPrevious);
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
    m_selection.clear();
    if (m_buffer) {
        connect(m_buffer, &ConsoleBuffer::changed, this, &Console::onChanged);
        connect(m_buffer, &ConsoleBuffer::cleared, this, &Console::onCleared);
        m_buffer->setWrapColumns(m_stampsShown ? ConsoleBuffer::kColumns - linestamp::kWidth
                                               : ConsoleBuffer::kColumns);
    }
    m_finder.setBuffer(m_buffer);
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
    return (m_buffer ? m_buffer->wrapColumns() : ConsoleBuffer::kColumns) + prefixColumns();
}

int Console::prefixColumns() const
{
    return m_stampsShown ? linestamp::kWidth : 0;
}

qreal Console::cellWidth() const
{
    prepareGlyphs();
    return m_advance > 0 ? m_advance : fontMetrics().horizontalAdvance(QLatin1Char('M'));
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
        QString row;
        if (m_stampsShown) {
            qsizetype column = 0;
            const qint64 line = m_buffer->lineOfRow(m_top + i, &column);
            row = consoletext::rowStamp(*m_buffer, line, column);
        }
        rows << row + m_buffer->rowAt(index).toString();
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
    // Started by the first arrival left waiting, not put off by each later one: restarting
    // a timer costs more than the arrival's own work.
    if (!m_frame.isActive())
        m_frame.start();
}

void Console::onCleared()
{
    m_following = true;
    m_wholeView = true;
    m_top = 0;
    m_paintedEnd = 0;
    m_selection.clear();
    m_announcedEnd = 0;
    m_finder.reset();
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
    keepSelectionHeld();
    announceNewLines();
    if (m_findBar->isVisible())
        m_finder.update();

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

void Console::prepareGlyphs() const
{
    // Glyphs of the printable ASCII characters, looked up once: most rows are drawn from them
    // as a run at fixed positions, without laying the text out again at every frame. Looked
    // up when first needed, not while the console is hidden at start-up.
    if (!m_glyphsStale)
        return;
    m_glyphsStale = false;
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

void Console::paintRow(QPainter &painter, QStringView row, int baseline, qsizetype firstColumn)
{
    const qreal left = kMargin + firstColumn * cellWidth();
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
            m_rowPositions[i] = QPointF(left + i * m_advance, baseline);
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
    painter.drawText(QPointF(left, baseline), row.toString());
}

void Console::paintSpans(QPainter &painter, QStringView row, int top, int baseline,
                         const QList<Span> &spans)
{
    // Each span's background, then its characters over it in its colour.
    const qreal cell = cellWidth();
    const int height = rowHeight();
    for (const Span &span : spans) {
        painter.fillRect(
            QRectF(kMargin + span.from * cell, top, (span.to - span.from) * cell, height),
            span.background);
        const qsizetype to = std::min(span.to, row.size());
        if (to > span.from) {
            painter.setPen(span.text);
            paintRow(painter, row.mid(span.from, to - span.from), baseline, span.from);
        }
    }
}

void Console::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette &colours = viewport()->palette();
    painter.fillRect(area, colours.brush(QPalette::Base));
    if (!m_buffer)
        return;
    PaintPass pass;
    pass.text = colours.color(QPalette::Text);
    pass.ascent = fontMetrics().ascent();
    pass.marking = m_finder.isMarking();
    pass.selected = hasSelection();
    painter.setPen(pass.text);
    painter.setFont(font());
    const qint64 first = m_top - m_buffer->droppedRows();
    const int from = std::max(0, (area.top() - kMargin) / rowHeight());
    const int to = (area.bottom() - kMargin) / rowHeight();
    for (int i = from; i <= to; ++i) {
        const qint64 index = first + i;
        if (index >= m_buffer->rowCount())
            break;
        if (index >= 0)
            paintViewRow(painter, pass, i, m_buffer->rowAt(index));
    }
}

// A row in view: its stamp, its text, and over them the matches and the selection in it.
void Console::paintViewRow(QPainter &painter, PaintPass &pass, int visibleIndex, QStringView row)
{
    const int prefix = prefixColumns();
    qsizetype column = 0;
    const qint64 line = pass.selected || pass.marking || prefix > 0
                            ? m_buffer->lineOfRow(m_top + visibleIndex, &column)
                            : -1;
    QStringView painted = row;
    if (prefix > 0) {
        m_rowText = consoletext::rowStamp(*m_buffer, line, column);
        m_rowText.append(row);
        painted = m_rowText;
    }
    pass.spans.clear();
    if (pass.marking)
        markMatches(pass, line, column, row.size());
    if (pass.selected)
        markSelection(pass, visibleIndex, line, column, row.size());
    const int top = rowTop(visibleIndex);
    if (!painted.isEmpty())
        paintRow(painter, painted, top + pass.ascent);
    if (!pass.spans.isEmpty()) {
        paintSpans(painter, painted, top, top + pass.ascent, pass.spans);
        painter.setPen(pass.text);
    }
}

// The matches in a row that holds length characters of line from column.
void Console::markMatches(PaintPass &pass, qint64 line, qsizetype column, qsizetype length) const
{
    const ConsoleSearch &search = m_finder.search();
    if (line != pass.markedLine) {
        pass.marks = search.columnsIn(line);
        pass.markedLine = line;
    }
    const ConsoleSearch::Match current = m_finder.match();
    const int prefix = prefixColumns();
    for (qsizetype mark : std::as_const(pass.marks)) {
        const qsizetype a = std::max(mark, column);
        const qsizetype b = std::min(mark + search.termLength(), column + length);
        if (a >= b)
            continue;
        const bool isCurrent = current.line == line && current.column == mark;
        pass.spans << Span{prefix + a - column, prefix + b - column,
                           isCurrent ? kCurrentMark : kMark, Qt::black};
    }
}

// The selection in a row that holds length characters of line from column. A selected line
// start takes its stamp along; a selected break shows as a cell after the line's last row.
void Console::markSelection(PaintPass &pass, int visibleIndex, qint64 line, qsizetype column,
                            qsizetype length) const
{
    const ConsoleSelection::RowPart part = m_selection.partOfRow(line, column, length);
    const int prefix = prefixColumns();
    const qsizetype left = part.withStamp ? 0 : prefix + part.from;
    qsizetype right = prefix + part.to;
    if (part.reachesBreak && m_buffer->firstRowOf(line + 1) == m_top + visibleIndex + 1)
        ++right;
    if (right > left)
        pass.spans << Span{left, right, viewport()->palette().color(QPalette::Highlight),
                           viewport()->palette().color(QPalette::HighlightedText)};
}

void Console::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeFindBar();
    m_wholeView = true;
    refresh();
}

void Console::showEvent(QShowEvent *event)
{
    prepareGlyphs();
    QAbstractScrollArea::showEvent(event);
    m_wholeView = true;
    refresh();
}

void Console::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_glyphsStale = true;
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
    QAction *copyAction = menu->addAction(QStringLiteral("Copiar"));
    copyAction->setObjectName(QStringLiteral("copiarConsole"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, &Console::copy);
    QAction *save = menu->addAction(QStringLiteral("Salvar Console..."));
    save->setObjectName(QStringLiteral("salvarConsole"));
    connect(save, &QAction::triggered, this, &Console::saveToFile);
    QAction *find = menu->addAction(QStringLiteral("Localizar..."));
    find->setObjectName(QStringLiteral("localizarConsole"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, &Console::openFind);
    QAction *stamps = menu->addAction(QStringLiteral("Mostrar Horário"));
    stamps->setObjectName(QStringLiteral("mostrarHorario"));
    stamps->setCheckable(true);
    stamps->setChecked(m_stampsShown);
    connect(stamps, &QAction::toggled, this, &Console::setStampsShown);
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
    QString text = textAsShown();
    const QString path =
        m_dialogs->saveFileName(this, QStringLiteral("Salvar Console"),
                                QStringLiteral("Texto (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    try {
        safefile::write(path, text.toUtf8());
    } catch (const Error &error) {
        m_dialogs->message(this, error.text());
    }
}

QString Console::textAsShown() const
{
    if (!m_buffer)
        return QString();
    return m_stampsShown ? consoletext::stampedText(*m_buffer) : toPlainText();
}

void Console::setStampsShown(bool shown)
{
    if (shown == m_stampsShown)
        return;
    m_stampsShown = shown;
    m_wholeView = true;
    // Only this console's store wraps narrower: the cycles count rows in stores of their own.
    if (m_buffer)
        m_buffer->setWrapColumns(shown ? ConsoleBuffer::kColumns - linestamp::kWidth
                                       : ConsoleBuffer::kColumns);
    refresh();
    emit stampsShownChanged(shown);
}

// A screen reader reads the lines completed since it was last told, as text inserted before
// the last line. Nothing is built while no assistive tool listens.
void Console::announceNewLines()
{
    if (!m_buffer)
        return;
    const qint64 complete = m_buffer->completeEnd();
    if (!QAccessible::isActive() || complete <= m_announcedEnd) {
        m_announcedEnd = complete;
        return;
    }
    QString text;
    for (qint64 line = std::max({m_announcedEnd, m_buffer->firstLine(), complete - 100});
         line < complete; ++line) {
        text += m_buffer->lineAt(line);
        text += QLatin1Char('\n');
    }
    m_announcedEnd = complete;
    const qint64 characters =
        m_buffer->length() - (complete - m_buffer->firstLine()) - m_buffer->lineAt(complete).size();
    QAccessibleTextInsertEvent event(this, int(std::max<qint64>(0, characters - text.size())),
                                     text);
    QAccessible::updateAccessibility(&event);
}

// ---- Selection ------------------------------------------------------------------------------

void Console::select(Position anchor, Position caret)
{
    m_selection.set({anchor, caret});
    keepSelectionHeld();
    selectionChanged();
}

void Console::selectAll()
{
    if (!m_buffer)
        return;
    const qint64 last = m_buffer->endLine() - 1;
    select({m_buffer->firstLine(), 0}, {last, m_buffer->lineAt(last).size()});
}

void Console::clearSelection()
{
    if (!m_selection.isHeld())
        return;
    m_selection.clear();
    selectionChanged();
}

bool Console::hasSelection() const
{
    return m_selection.hasText();
}

Console::Position Console::selectionStart() const
{
    return m_selection.start();
}

Console::Position Console::selectionEnd() const
{
    return m_selection.end();
}

QString Console::selectedText() const
{
    if (!m_buffer)
        return QString();
    return m_selection.text(*m_buffer, m_stampsShown);
}

void Console::copy()
{
    if (!hasSelection())
        return;
    const QString text = selectedText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

// What is selected with the mouse is the primary selection, for a middle-click elsewhere.
void Console::setPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// The selection stays on its text; what of it was dropped with the oldest lines goes.
void Console::keepSelectionHeld()
{
    if (m_buffer)
        m_selection.keepWithin(*m_buffer);
}

void Console::selectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, 0, 0);
        event.setCursorPosition(0);
        QAccessible::updateAccessibility(&event);
    }
}

Console::Position Console::positionAt(const QPoint &point) const
{
    if (!m_buffer)
        return {};
    const qint64 firstRow = m_buffer->droppedRows();
    const qint64 endRow = firstRow + m_buffer->rowCount();
    const qint64 row = m_top + (point.y() - kMargin) / rowHeight() - (point.y() < kMargin ? 1 : 0);
    if (row < firstRow)
        return {m_buffer->firstLine(), 0};
    if (row >= endRow) {
        const qint64 last = m_buffer->endLine() - 1;
        return {last, m_buffer->lineAt(last).size()};
    }
    qsizetype column = 0;
    const qint64 line = m_buffer->lineOfRow(row, &column);
    const qsizetype length = m_buffer->rowAt(row - firstRow).size();
    const qsizetype cell =
        qsizetype(std::floor((point.x() - kMargin) / cellWidth() + 0.5)) - prefixColumns();
    return {line, column + std::clamp<qsizetype>(cell, 0, length)};
}

QPoint Console::pointOf(Position position) const
{
    if (!m_buffer || position.line < m_buffer->firstLine() || position.line >= m_buffer->endLine())
        return {};
    const int wrap = m_buffer->wrapColumns();
    const qsizetype within = wrap > 0 ? position.column / wrap : 0;
    const qint64 row = m_buffer->firstRowOf(position.line) + within - m_top;
    if (row < 0 || row >= pageRows())
        return {};
    return QPoint(kMargin + int((prefixColumns() + position.column - within * wrap) * cellWidth()),
                  rowTop(int(row)));
}

void Console::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_buffer) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const ConsoleSelection::Range range = m_selection.press(*m_buffer, positionAt(point), point,
                                                            event->modifiers() & Qt::ShiftModifier);
    select(range.anchor, range.caret);
}

void Console::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selection.isDragging() || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // The view stays where it is: the selection follows the pointer over the rows in view.
    const Position at = positionAt(event->position().toPoint());
    if (!(at == m_selection.caret()))
        select(m_selection.anchor(), at);
}

void Console::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_selection.release();
    setPrimarySelection();
}

void Console::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_buffer) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const ConsoleSelection::Range word =
        m_selection.doubleClick(*m_buffer, positionAt(point), point);
    select(word.anchor, word.caret);
    setPrimarySelection();
}

void Console::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        followOutput();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void Console::followOutput()
{
    m_following = true;
    m_wholeView = true;
    refresh();
}

// ---- Find -----------------------------------------------------------------------------------

void Console::placeFindBar()
{
    const int height = m_findBar->isVisible() ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(0, 0, 0, height);
    const QRect inside = contentsRect();
    m_findBar->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
}

void Console::openFind()
{
    m_findBar->open();
    placeFindBar();
    m_finder.takeTerm();
    m_finder.showStatus();
    viewport()->update();
}

void Console::closeFind()
{
    m_findBar->hide();
    placeFindBar();
    m_finder.forgetMatch();
    setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

// Where the view starts in the text: the line of its top row and the row's first column.
Console::Position Console::topOfView() const
{
    Position top;
    top.line = m_buffer->lineOfRow(m_top, &top.column);
    return top;
}

void Console::onFindChanged()
{
    m_finder.takeTerm();
    m_finder.forgetMatch();
    if (m_buffer && m_finder.search().count() > 0) {
        // As the user types: the first match from the top of the view on.
        const Position top = topOfView();
        goToMatch(
            m_finder.search().next(top.line < 0 ? m_buffer->firstLine() : top.line, top.column));
    }
    m_finder.showStatus();
    viewport()->update();
}

void Console::findNext()
{
    find(true);
}

void Console::findPrevious()
{
    find(false);
}

void Console::find(bool forward)
{
    if (!m_findBar->isVisible()) {
        openFind();
        return;
    }
    if (!m_buffer)
        return;
    const Position top = topOfView();
    goToMatch(m_finder.step(forward, top.line, top.column));
}

void Console::goToMatch(const ConsoleSearch::Match &match)
{
    m_finder.setMatch(match);
    if (!match.isValid() || !m_buffer)
        return;
    // The match stays in view: the view stops following the output until the user goes back
    // to the end.
    const int wrap = m_buffer->wrapColumns();
    const qint64 row = m_buffer->firstRowOf(match.line) + (wrap > 0 ? match.column / wrap : 0);
    const int page = pageRows();
    m_following = false;
    if (row < m_top || row >= m_top + page)
        m_top = row - page / 2;
    m_wholeView = true;
    refresh();
    refreshScrollBar();
}

} // namespace colvetra
