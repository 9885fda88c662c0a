#pragma once

#include "consolebuffer.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace colvetra {

// The serial console: a read-only view of a ConsoleBuffer, green on black. Arriving text is
// added at the end instead of replacing the whole text, and the view follows it unless the
// user has scrolled up to read something. The buffer is told how many characters fit in a
// row, so that the rows the read cycle counts are the rows shown here.
class Console : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Console(QWidget *parent = nullptr);

    void setBuffer(ConsoleBuffer *buffer);
    ConsoleBuffer *buffer() const { return m_buffer; }

    // Characters of the console's font that fit in one displayed row at the current width.
    int columns() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onAppended(const QString &text);
    void onCleared();
    void onTrimmed(int count);
    void updateColumns();

    QPointer<ConsoleBuffer> m_buffer;
};

} // namespace colvetra
