#pragma once

#include <QPointer>
#include <QWidget>

#include <QLineEdit>
class QToolButton;

namespace colvetra {

// Two arrow buttons attached to the edit at their left (the "buddy"). The edit is where the
// number lives: the user may type into it, and a record may put a value there that lies
// outside the limits. So the position is taken from the edit each time it is read, and
// setting it shows the value as it is. QSpinBox cannot do this: it clamps on set.
class UpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(QString unit READ unit WRITE setUnit)

public:
    explicit UpDown(QWidget *parent = nullptr);

    void setBuddy(QLineEdit *edit);
    QLineEdit *buddy() const { return m_buddy; }

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setMinimum(int value);
    void setMaximum(int value);
    void setRange(int minimum, int maximum);

    // The unit the window shows beside the edit ("horas"), for the tooltip; empty when the
    // window shows none.
    QString unit() const { return m_unit; }
    void setUnit(const QString &unit);
    // "1 a 99 horas": the limits, with the unit when there is one.
    QString rangeText() const;

    // Reads the edit: trimmed, thousands separators removed, parsed. A number is brought within
    // the limits; anything else (an empty edit too) gives the previous position. The result
    // is written back into the edit.
    int position();
    // Shows the value in the edit unchanged, even outside the limits.
    void setPosition(int value);

    // One arrow click: reads the position, then steps within the limits, without wrapping.
    // The arrow keys step by one, PageUp and PageDown by kPageStep, the wheel by one a notch.
    void stepBy(int steps);
    static constexpr int kPageStep = 10;

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void display(int value);
    void updateRangeText();
    bool wheel(QWheelEvent *event);

    QPointer<QLineEdit> m_buddy;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    QString m_unit;
    int m_wheelDelta = 0; // eighths of a degree not yet turned into a step
};

} // namespace colvetra
