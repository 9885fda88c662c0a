#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QDialog;
class QWidget;

namespace colvetra {

// What "Exportar Folha..." is told: where the sheet goes, and whether it shows the password.
struct SheetChoice {
    QString path;
    bool showPassword = false;
};

// Every modal thing the window opens goes through here, so that tests can record the texts
// and supply answers and file names without a modal loop.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message box: the application's name as title, the text, one OK button, no icon.
    virtual void message(QWidget *parent, const QString &text);
    // The error dialog: true for OK (carry on), false for Abort (end the program).
    virtual bool errorDialog(QWidget *parent, const QString &text);
    // An existing file to open, or an empty name when cancelled. The dialog starts in folder,
    // or where the platform chooses when it is empty.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &folder = QString());
    // A file to write, or an empty name when cancelled. The suffix is added when the name has
    // none; an existing file is replaced without asking. The dialog starts in folder, or where
    // the platform chooses when it is empty.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &defaultSuffix, const QString &folder = QString());
    // Opens the address in the default web browser; whether it worked is not checked.
    virtual void openUrl(const QUrl &url);
    // Shows a dialog modally until it is closed.
    virtual void execModal(QDialog *dialog);
    // One line of text asked for under the label, starting as text; empty when cancelled.
    virtual QString askText(QWidget *parent, const QString &label, const QString &text = {});
    // A question with the buttons Sim and Não (the default); true for Sim.
    virtual bool question(QWidget *parent, const QString &text);
    // The sheet's file and type, and "Mostrar a senha DTMF" (off); nothing when cancelled.
    virtual std::optional<SheetChoice> sheetExport(QWidget *parent);
};

} // namespace colvetra
