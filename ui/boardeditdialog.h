#pragma once

#include "boardlist.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;

namespace colvetra {

class Dialogs;

// One board's fields, to add a board or change one: name, port (the ports present offered,
// any typed), the TLS files (each with a "..." that picks it) and the note. "OK" checks the
// board as the list and a connection would (name, port, each file read) and hands it to the
// saver; what fails is told and the dialog stays open.
class BoardEditDialog : public QDialog {
    Q_OBJECT
public:
    // Saves the board, or throws Error with the text the user sees.
    using Saver = std::function<void(const Board &)>;

    BoardEditDialog(const Board &board, const QStringList &ports, Dialogs *dialogs, Saver save,
                    QWidget *parent = nullptr);

    // The board as the fields say, its port as the list keeps it (see rememberedPort()).
    Board board() const;

public slots:
    void accept() override;

private:
    void pickFile(QLineEdit *edit);

    Board m_original;
    Dialogs *m_dialogs;
    Saver m_save;
    QLineEdit *m_name;
    QComboBox *m_port;
    QLineEdit *m_ca;
    QLineEdit *m_cert;
    QLineEdit *m_key;
    QLineEdit *m_note;
};

} // namespace colvetra
