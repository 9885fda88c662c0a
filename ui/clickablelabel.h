#pragma once

#include <QLabel>

namespace colvetra {

// A label that acts as a link: a left click, or Enter or Space while it has the focus, opens
// it. It takes the focus from Tab, so the keyboard reaches it too.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

    // What a click does, for the keyboard and for assistive tools.
    void click();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace colvetra
