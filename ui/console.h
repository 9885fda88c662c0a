#pragma once

#include "consolebuffer.h"
#include "consolesearch.h"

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
    struct Position {
        qint64 line = -1;
        qsizetype column = 0;
        bool operator<(const Position &other) const
        {
            return line != other.line ? line < other.line : column < other.column;
        }
        bool operator==(const Position &other) const
        {
            return line == other.line && column == other.column;
        }
    };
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
    const ConsoleSearch &search() const { return m_search; }
    ConsoleSearch::Match currentMatch() const { return m_match; }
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

    void onChanged();
    void onCleared();
    int rowHeight() const;
    qreal cellWidth() const;
    int prefixColumns() const;
    void prepareGlyphs();
    void paintRow(QPainter &painter, QStringView row, int baseline, qsizetype firstColumn = 0);
    void paintSpans(QPainter &painter, QStringView row, int top, int baseline,
                    const QList<Span> &spans);
    int rowTop(int visibleIndex) const;
    QString lineAsShown(qint64 line, qsizetype from, qsizetype to) const;
    void keepSelectionHeld();
    void announceNewLines();
    void selectionChanged();
    void onFindChanged();
    void goToMatch(const ConsoleSearch::Match &match);
    void showFindStatus();
    void placeFindBar();
    void selectWord(Position position);

    QPointer<ConsoleBuffer> m_buffer;
    QRawFont m_rawFont;
    std::array<quint32, 0x7F> m_glyphs{}; // of the printable ASCII characters; 0 = none
    qreal m_advance = 0;                  // 0 = every row laid out as text
    QList<quint32> m_rowGlyphs;           // kept between rows, so painting allocates nothing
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
    Position m_anchor; // line -1: nothing selected
    Position m_caret;
    bool m_selecting = false;      // a drag that began in the view
    QElapsedTimer m_doubleClicked; // a press soon after a double-click selects the line
    QPoint m_doubleClickPoint;
    qint64 m_announcedEnd = 0; // the lines a screen reader was told of
    ConsoleSearch m_search;
    ConsoleSearch::Match m_match; // the match found last
    FindBar *m_findBar;
};

} // namespace colvetra
