#pragma once

#include <QPlainTextEdit>
#include <QTimer>

namespace colvetra {
class ConsoleBuffer;
}

namespace colvetra::bench {

// The other way to a console whose cost follows the screen, measured beside the program's
// fixed-pitch view: a text view that keeps its document small (the newest lines only) and
// takes what arrived at most once a frame, wrapped at the buffer's column count.
class DocumentConsole : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kDocumentLines = 1000;

    explicit DocumentConsole(ConsoleBuffer *buffer, QWidget *parent = nullptr);

private:
    void onAppended(const QString &text);
    void onCleared();
    void refresh();

    QString m_pending; // arrived since the last frame, '\n' breaks; only its newest lines
    qsizetype m_pendingBreaks = 0;
    bool m_replace = false; // more arrived than the document keeps: set, do not add
    QTimer m_frame;
};

} // namespace colvetra::bench
