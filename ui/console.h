#pragma once

#include "consolebuffer.h"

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

// The serial console: a read-only, fixed-pitch view of a ConsoleBuffer, green on black, as a
// terminal shows its screen. It paints only the rows in view, straight from the buffer, so
// its cost follows what is on screen rather than what arrives: it is brought up to date at
// most 20 times a second, by the arrival that finds it a pace behind or by a timer once output
// stops; other arrivals only mark it stale. The rows are the buffer's
// rows (ConsoleBuffer::kColumns characters each), the rows the read cycle counts. The view
// follows the output unless the user has scrolled up to read something.
class Console : public QAbstractScrollArea {
    Q_OBJECT
public:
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
    // The console's context menu: "Salvar Console...", and what contextMenuCreated() adds.
    // The caller owns it.
    QMenu *createContextMenu();
    // Asks for a file and writes what the console holds to it, UTF-8, one line per line.
    void saveToFile();

signals:
    // A context menu was made: the window adds its own items (the running log) to it.
    void contextMenuCreated(QMenu *menu);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onChanged();
    void onCleared();
    int rowHeight() const;
    void prepareGlyphs();
    void paintRow(QPainter &painter, QStringView row, int baseline);
    int rowTop(int visibleIndex) const;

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
};

} // namespace colvetra
