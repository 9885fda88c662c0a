/*
 * Most methods build their dialog on the stack, run it modally and turn the outcome into a plain
 * value, so callers handle no dialog objects. The exceptions are a dialog the caller brings, which
 * is merely run, and the browser request, which opens none. The message boxes share one set-up
 * step, which has to come before their buttons are captioned or made the default.
 */
#include "dialogs.h"

#include "sheetdialog.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace colvetra {

namespace {

// A box titled with the program's name, its text shown as it stands.
void prepare(QMessageBox &box, QMessageBox::Icon icon, const QString &text,
             QMessageBox::StandardButtons buttons)
{
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setIcon(icon);
    box.setText(text);
    // Text holding < or & is shown literally; Qt's automatic detection could otherwise take part
    // of a message for markup.
    box.setTextFormat(Qt::PlainText);
    // This creates the buttons: looked up with button() before this call, they would be null.
    box.setStandardButtons(buttons);
}

} // namespace

void Dialogs::message(QWidget *parent, const QString &text)
{
    QMessageBox box(parent);
    prepare(box, QMessageBox::NoIcon, text, QMessageBox::Ok);
    box.exec();
}

bool Dialogs::errorDialog(QWidget *parent, const QString &text)
{
    QMessageBox box(parent);
    prepare(box, QMessageBox::Critical, text, QMessageBox::Ok | QMessageBox::Abort);
    // The text names the buttons "OK" and "Abort"; Qt's Portuguese would call Abort
    // "Cancelar", which would make the button that ends the program look harmless.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Abort)->setText(QStringLiteral("Abort"));
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or the close button must never end the program.
    box.setEscapeButton(QMessageBox::Ok);
    // Comparing with Abort rather than OK makes any other outcome mean carry on.
    return box.exec() != QMessageBox::Abort;
}

QString Dialogs::openFileName(QWidget *parent, const QString &title, const QString &filter,
                              const QString &folder)
{
    QFileDialog dialog(parent, title, folder, filter);
    // Uses Qt's own file dialog instead of the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling gives a null string, for which isEmpty() is true, so one test is enough for the
    // caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString Dialogs::saveFileName(QWidget *parent, const QString &title, const QString &filter,
                              const QString &defaultSuffix, const QString &folder)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // With "bk" as the suffix, typing "placa" gives "placa.bk", while "placa.txt" stays as typed.
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void Dialogs::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void Dialogs::execModal(QDialog *dialog)
{
    // Nothing here deletes the dialog, and its result is not returned: the caller reads the choice
    // from the dialog itself.
    dialog->exec();
}

QString Dialogs::askText(QWidget *parent, const QString &label, const QString &text)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    // Wide enough for an address such as rfc2217s://repetidora.exemplo.org.br:3333.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 60, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An accepted entry of blanks trims to an empty string, so the caller cannot tell it from a
    // cancel.
    return dialog.textValue().trimmed();
}

bool Dialogs::question(QWidget *parent, const QString &text)
{
    QMessageBox box(parent);
    prepare(box, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    // Enter or Escape leave things as they were.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<SheetChoice> Dialogs::sheetExport(QWidget *parent)
{
    SheetDialog dialog(parent);
    // An empty optional keeps a cancel apart from a choice; on acceptance the path and the
    // password flag are taken before the dialog goes out of scope.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return SheetChoice{dialog.path(), dialog.showPassword()};
}

} // namespace colvetra
