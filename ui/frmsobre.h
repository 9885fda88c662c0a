#pragma once

#include <QDialog>
#include <QStringList>

namespace Ui {
class TfrmSobre;
}

// The About window: who made the board and the program. Created once, hidden, at start-up and
// shown modally from the "Sobre" menu, centred on the main window.
class TfrmSobre : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSobre(QWidget *parent = nullptr);
    ~TfrmSobre() override;

    // The twelve lines of the credits text.
    static QStringList creditText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TfrmSobre *m_ui;
};
