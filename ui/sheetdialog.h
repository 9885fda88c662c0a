#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace colvetra {

// "Exportar Folha...": where the sheet goes and in which format (PDF to print, CSV, HTML), and
// whether it shows the DTMF password ("Mostrar a senha DTMF", off: a sheet travels).
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SheetDialog(QWidget *parent = nullptr);

    // The file's name, with the chosen type's ending when it had none of a sheet's.
    QString path() const;
    bool showPassword() const;

    void accept() override;

private:
    void browse();
    void typeChosen();
    QString suffix() const;

    QLineEdit *m_name;
    QComboBox *m_type;
    QCheckBox *m_showPassword;
};

} // namespace colvetra
