#pragma once

#include "consolebuffer.h"
#include "consolefinder.h"
#include "consoleselection.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QRawFont>
#include <QTimer>
#include <array>
#include <memory>

class QMenu;
class QPainter;

namespace colvetra {

class Dialogs;
class FindBar;

// The serial console: a read-only, fixed-pitch view of a ConsoleBuffer, green on black, as a
// terminal shows its screen. It paints only the rows in view, straight from the buffer, so
// its cost follows what is on screen rather than what arrives: it is brought up to date at
// most 20 times a second, by the arrival that finds it a pace behind or by a timer once output
// stops; other arrivals only mark it stale. The rows are the buffer's
// rows (ConsoleBuffer::kColumns characters each), the rows the read cycle counts. The view
// follows the output unless the user has scrolled up to read something.
//
// Text can be selected with the mouse (drag, double-click a word, triple-click a line,
// Shift+click to extend) and Ctrl+A, and copied with Ctrl+C; the selection is held as line
// and column, so it stays on its text while output streams in and old lines go. Ctrl+F opens
// a find bar under the rows. "Mostrar Horário" shows when each line's first byte arrived
// before it, the text then wrapping at 60 characters after the 13 of the stamp.
class Console : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line as the buffer numbers them and a column in it.
    using Position = ConsoleSelection::Position;

    explicit Console(QWidget *parent = nullptr);
    ~Console() override;

    void setBuffer(ConsoleBuffer *buffer);
    ConsoleBuffer *buffer() const { return m_buffer; }
    // Where "Salvar Console..." asks for a file name and reports failures; by default the
    // real dialogs.
    void setDialogs(Dialogs *dialogs);

    // What the console holds, each line break as '\n'.
    QString toPlainText() const;
    // Characters in a row.
    int columns() const;
    // Whole rows that fit in the view, and the rows in view now, top to bottom, as painted.
    int pageRows() const;
    QStringList visibleRows() const;
    // Whether the view keeps the newest output in view.
    bool isFollowing() const { return m_following; }

    // Brings the scroll bar and the painted rows up to date. An arrival calls it when the view
    // was last brought up to date a pace ago (a twentieth of a second); arrivals sooner wait
    // for a later one, or for the frame timer (object name "consoleFrame") once output stops.
    void refresh();
    // Brings the scroll bar up to date; while the view follows the output, the scroll bar
    // timer (object name "consoleScrollBar") calls it a few times a second.
    void refreshScrollBar();
    // The console's context menu: "Copiar", "Salvar Console...", "Localizar...", "Mostrar
    // Horário", and what contextMenuCreated() adds. The caller owns it.
    QMenu *createContextMenu();
    // Asks for a file and writes what the console holds to it, UTF-8, one line per line,
    // each with its stamp while stamps are shown.
    void saveToFile();

    // Stamps before each line. Shown, the buffer's rows are 60 characters wide.
    bool stampsShown() const { return m_stampsShown; }
    void setStampsShown(bool shown);
    // Each line as shown (with its stamp when stamps are shown), each followed by '\n'
    // except the last one when it is empty.
    QString textAsShown() const;

    // The selection, from anchor to caret (either may come first). Its text has the lines
    // joined with '\n' (rows joined into their line) and, while stamps are shown, the stamp
    // of each line whose start is selected, as the console shows it.
    void select(Position anchor, Position caret);
    void selectAll();
    void clearSelection();
    bool hasSelection() const;
    QString selectedText() const;
    Position selectionStart() const;
    Position selectionEnd() const;
    // Puts the selection on the clipboard (and, where there is one, the primary selection).
    void copy();
    // The place in the text under a point of the viewport.
    Position positionAt(const QPoint &point) const;
    // Where a place in the text is painted in the viewport (its top-left corner); null when
    // it is not in view.
    QPoint pointOf(Position position) const;

    // The find bar (object name "findBar"), hidden until Ctrl+F or "Localizar...".
    FindBar *findBar() const { return m_findBar; }
    void openFind();
    void closeFind();
    void findNext();
    void findPrevious();
    const ConsoleSearch &search() const { return m_finder.search(); }
    ConsoleSearch::Match currentMatch() const { return m_finder.match(); }
    // Follows the output again, as the End key does.
    void followOutput();

signals:
    // A context menu was made: the window adds its own items (the running log) to it.
    void contextMenuCreated(QMenu *menu);
    // "Mostrar Horário" was switched: the running log stamps its lines as the console does.
    void stampsShownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct Span {           // part of a row painted in other colours
        qsizetype from, to; // columns of the row as painted
        QColor background, text;
    };
    // What one paintEvent() carries from row to row.
    struct PaintPass {
        QColor text;
        int ascent = 0;
        bool marking = false;   // the find bar's matches are marked
        bool selected = false;  // there is a selection to show
        qint64 markedLine = -1; // the line whose matches are in marks
        QList<qsizetype> marks; // looked for once for all the rows of a line
        QList<Span> spans;      // of the row being painted
    };

    void onChanged();
    void onCleared();
    int rowHeight() const;
    qreal cellWidth() const;
    int prefixColumns() const;
    void prepareGlyphs() const;
    void paintViewRow(QPainter &painter, PaintPass &pass, int visibleIndex, QStringView row);
    void markMatches(PaintPass &pass, qint64 line, qsizetype column, qsizetype length) const;
    void markSelection(PaintPass &pass, int visibleIndex, qint64 line, qsizetype column,
                       qsizetype length) const;
    void paintRow(QPainter &painter, QStringView row, int baseline, qsizetype firstColumn = 0);
    void paintSpans(QPainter &painter, QStringView row, int top, int baseline,
                    const QList<Span> &spans);
    int rowTop(int visibleIndex) const;
    Position topOfView() const;
    void keepSelectionHeld();
    void announceNewLines();
    void selectionChanged();
    void setPrimarySelection();
    void onFindChanged();
    void find(bool forward);
    void goToMatch(const ConsoleSearch::Match &match);
    void placeFindBar();

    QPointer<ConsoleBuffer> m_buffer;
    // The font's glyphs, looked up when first needed (see prepareGlyphs).
    mutable QRawFont m_rawFont;
    mutable std::array<quint32, 0x7F> m_glyphs{}; // of the printable ASCII characters; 0 = none
    mutable qreal m_advance = 0;                  // 0 = every row laid out as text
    mutable bool m_glyphsStale = true;
    QList<quint32> m_rowGlyphs; // kept between rows, so painting allocates nothing
    QList<QPointF> m_rowPositions;
    Dialogs *m_dialogs = nullptr;
    std::unique_ptr<Dialogs> m_ownDialogs;
    QTimer m_frame;
    QTimer m_bar;
    QElapsedTimer m_barClock;  // since the scroll bar was last brought up to date
    QElapsedTimer m_paceClock; // since the view was last brought up to date
    qint64 m_top = 0;          // the top row in view, counting rows dropped from the buffer
    qint64 m_paintedEnd = 0;   // the buffer's end row when the view was last brought up to date
    bool m_following = true;
    bool m_wholeView = true;   // everything in view must be painted again
    bool m_settingBar = false; // the view itself moves the scroll bar
    bool m_stampsShown = false;
    QString m_rowText; // a row with its stamp, kept between rows
    ConsoleSelection m_selection;
    qint64 m_announcedEnd = 0; // the lines a screen reader was told of
    FindBar *m_findBar;
    ConsoleFinder m_finder;
};

} // namespace colvetra
