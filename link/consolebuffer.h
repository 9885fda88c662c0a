#pragma once

// What the board has sent, as text: both what the console shows and the receive buffer that
// the read and write cycles inspect. Append-only, so a long debug session costs time in
// proportion to what arrives, not to what was already there.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <deque>

namespace colvetra {

class ConsoleBuffer : public QObject {
    Q_OBJECT
public:
    explicit ConsoleBuffer(QObject *parent = nullptr);

    // Received bytes: UTF-8, with bytes that are not UTF-8 shown as "?". A lone CR or LF each
    // break a line; a CR LF pair is one break, also when split across two arrivals. The
    // Unicode line, paragraph and frame separators show as "?" too.
    void append(const QByteArray &bytes);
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

    // The longest a line may be: longer output is broken there, as by a line break.
    static constexpr qsizetype kMaxLineLength = 4096;

    // Scrollback bound in lines; the oldest whole lines are dropped past it.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }

signals:
    // New text at the end, with '\n' for each line break.
    void appended(const QString &text);
    // The text was replaced: cleared() then, when the new text is not empty, appended().
    void cleared();
    // The oldest count lines were dropped for the scrollback bound.
    void trimmed(int count);

private:
    void appendText(const QString &text); // text with '\n' breaks only
    void trim();

    std::deque<QString> m_lines; // complete lines, without breaks
    QString m_current;           // text after the last break
    qsizetype m_length = 0;
    bool m_pendingCr = false; // the last byte appended was a CR that ended a line
    QStringDecoder m_decoder;
    QByteArray m_partial; // a UTF-8 character cut off at the end of the last arrival
    int m_wrapColumns = 0;
    int m_maxLines = 20000;
};

} // namespace colvetra
