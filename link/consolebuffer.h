#pragma once

// What the board has sent, as text: both what the console shows and the receive buffer that
// the read and write cycles inspect. Append-only, so a long debug session costs time in
// proportion to what arrives, not to what was already there. The console view paints its
// rows straight from here, so the text is held once.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <deque>
#include <memory>

namespace colvetra {

class ConsoleBuffer : public QObject {
    Q_OBJECT
public:
    // Characters in a displayed row. The console is 600 pixels wide in the window; less its
    // frame, its margins and a scroll bar's width (reserved whether the bar shows or not),
    // 73 characters of its 13-pixel fixed-pitch font fit. Fixed, so the rows the cycles
    // count never depend on whether the console or its scroll bar is shown.
    static constexpr int kColumns = 73;
    // The longest a line may be: longer output is broken there, as by a line break.
    static constexpr qsizetype kMaxLineLength = 4096;
    // Scrollback bounds: the oldest whole lines are dropped past either.
    static constexpr int kDefaultMaxLines = 20000;
    static constexpr qsizetype kDefaultMaxCharacters = 2000000; // 4 MB of UTF-16

    explicit ConsoleBuffer(QObject *parent = nullptr);

    // Received bytes: UTF-8, with bytes that are not UTF-8 shown as "?". A lone CR or LF each
    // break a line; a CR LF pair is one break, also when split across two arrivals. The
    // Unicode line, paragraph and frame separators show as "?" too. A line is stamped with
    // the time its first byte arrived: stamp, in milliseconds since the epoch, or now.
    void append(const QByteArray &bytes, qint64 stamp = -1);
    // Adds a whole line after what is there, starting a new line first when the text does
    // not end with a break (as a text area's "add line" does).
    void addLine(const QString &line);
    // Replaces the text (line breaks as in append).
    void setText(const QString &text);
    void clear();

    // The text with every line break as CR LF.
    QString text() const;
    // text().size(), without building the text: each line break counts as two characters.
    qsizetype length() const;
    // Whether the text contains needle (needle holds no line break).
    bool contains(const QString &needle, Qt::CaseSensitivity cs) const;

    // The displayed rows: lines wrapped every wrapColumns() characters (0 = no wrapping),
    // without their line breaks. An empty line is one row; text after the last break is a row.
    // row() of a row that does not exist is an empty null string; rowExists() tells them apart.
    QString row(int index) const;
    bool rowExists(int index) const;
    int wrapColumns() const { return m_wrapColumns; }
    void setWrapColumns(int columns);

    // For a view: how many rows are held, one of them (valid until the next change), and how
    // many rows were dropped from the front since the text was last cleared, so a view that
    // the user scrolled up can stay on the same text while old lines go.
    qint64 rowCount() const;
    QStringView rowAt(qint64 index) const;
    qint64 droppedRows() const { return m_droppedRows; }

    // Lines by number, counting the lines dropped from the front since the text was last
    // cleared, so a position in the text (a selection, a match) stays on its text while old
    // lines go. The line after the last break is the last line and is always held.
    qint64 firstLine() const { return m_droppedLines; }
    qint64 endLine() const { return m_droppedLines + qint64(m_lines.size()) + 1; }
    // The lines that have their break: the last line is not complete.
    qint64 completeEnd() const { return m_droppedLines + qint64(m_lines.size()); }
    // A line held (empty for one that is not; valid until the next change), when its first
    // byte arrived (milliseconds since the epoch; -1 for a last line that has nothing yet),
    // and the number of its first row, counting dropped rows.
    QStringView lineAt(qint64 line) const;
    qint64 stampAt(qint64 line) const;
    qint64 firstRowOf(qint64 line) const;
    // The line a row belongs to (both counting dropped ones) and the column in that line where
    // the row starts; -1 for a row not held.
    qint64 lineOfRow(qint64 row, qsizetype *column = nullptr) const;

    void setMaxLines(int lines); // 0 = no bound in lines
    int maxLines() const { return m_maxLines; }
    void setMaxCharacters(qsizetype characters); // as counted by length(); 0 = no bound
    qsizetype maxCharacters() const { return m_maxCharacters; }

signals:
    // New text at the end, with '\n' for each line break (built only while connected).
    void appended(const QString &text);
    // The text was replaced: cleared() then, when the new text is not empty, appended().
    void cleared();
    // The oldest count lines were dropped for the scrollback bounds.
    void trimmed(int count);
    // After any change of the text or of the rows, once per call.
    void changed();

private:
    struct Line {
        const char16_t *chars; // in a block of m_blocks
        qsizetype size;
        qint64 row;   // the number of its first row, counting dropped rows too
        qint64 stamp; // when its first byte arrived, milliseconds since the epoch
        QStringView text() const { return QStringView(chars, size); }
    };
    // Complete lines keep their characters in blocks of many lines: a flood drops an old line
    // for each new one, and a heap string apiece made each drop cost a free of cold memory.
    struct Block {
        std::unique_ptr<char16_t[]> chars;
        qsizetype used = 0;
        qsizetype lines = 0; // lines held in it
    };
    static constexpr qsizetype kBlockChars = 32 * 1024; // holds the longest line several times

    void appendChars(QStringView text, QString *shown);
    void addRun(const QChar *begin, qsizetype size, QString *shown);
    void endLine(QString *shown);
    void dropPastBounds(); // the oldest lines past the bounds, told of by trim()
    bool trim();           // whether it dropped any line
    qint64 rowsOf(qsizetype length) const;
    qint64 endRow() const;                   // the number after the last row held
    const Line *heldLine(qint64 line) const; // a complete line held, or null

    std::deque<Line> m_lines;   // complete lines, without breaks
    std::deque<Block> m_blocks; // their characters, oldest first
    QString m_current;          // text after the last break
    qint64 m_currentRow = 0;    // the number of the first row of m_current
    qint64 m_currentStamp = -1; // when the first byte of m_current arrived; -1 = none yet
    qint64 m_arrival = 0;       // the stamp of what is being appended
    qint64 m_droppedRows = 0;
    qint64 m_droppedLines = 0;
    int m_untoldDrops = 0; // lines dropped that trimmed() has not told of yet
    qsizetype m_length = 0;
    bool m_pendingCr = false; // the last byte appended was a CR that ended a line
    QStringDecoder m_decoder;
    QByteArray m_partial; // a UTF-8 character cut off at the end of the last arrival
    int m_wrapColumns = kColumns;
    int m_maxLines = kDefaultMaxLines;
    qsizetype m_maxCharacters = kDefaultMaxCharacters;
};

} // namespace colvetra
