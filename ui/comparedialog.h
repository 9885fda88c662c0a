#pragma once

#include "record.h"

#include <QDialog>

class QPushButton;

namespace Ui {
class CompareDialog;
}

namespace colvetra {

// "Comparar com a Placa": every setting the window and the board disagree on, with its label
// and both values in the words the window uses, or a plain line saying they agree. The user
// then writes the window's settings to the board, loads the board's into the window, or
// closes; the window does what was chosen once the dialog has closed.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Close, Write, Load };

    CompareDialog(const record::Values &window, const record::Values &board,
                  QWidget *parent = nullptr);
    ~CompareDialog() override;

    // Opened by "Gravar Placa" to ask before writing: writing is the default button.
    void setAskingBeforeWrite(bool asking);

    Choice choice() const { return m_choice; }
    // How many settings differ (the table's rows).
    int differenceCount() const;

    // The buttons, named "btGravarNaPlaca", "btCarregarDaPlaca" and "btFechar".
    QPushButton *writeButton() const { return m_write; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *closeButton() const { return m_close; }

private:
    void choose(Choice choice);

    Ui::CompareDialog *m_ui;
    QPushButton *m_write;
    QPushButton *m_load;
    QPushButton *m_close;
    QString m_summary;
    Choice m_choice = Choice::Close;
};

} // namespace colvetra
