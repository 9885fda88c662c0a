#pragma once

// The console's find bar: the term, whether case matters, how many matches ("n de m"), and
// buttons for the previous and next match and to close. It only asks; the console finds.
// Enter and Shift+Enter in the term ask for the next and previous match, Esc closes.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace colvetra {

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    QString term() const;
    Qt::CaseSensitivity caseSensitivity() const;
    // "n de m"; empty while there is no term. Screen readers hear it as "Resultados: n de m".
    void setStatus(const QString &text);
    QString status() const;
    // Shows the bar with its term selected, ready to be typed over.
    void open();

signals:
    void termChanged();
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_term;
    QCheckBox *m_case;
    QLabel *m_status;
};

} // namespace colvetra
