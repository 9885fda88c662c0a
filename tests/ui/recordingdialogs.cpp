/*
 * Stands in for the user: each call is logged and returns at once with a prepared answer. Answers
 * are taken from the front of their list, so they are used up in the order the test gave them, and
 * an empty list means cancelled or no.
 */
#include "recordingdialogs.h"

#include <QDialog>

void RecordingDialogs::message(QWidget *, const QString &text)
{
    messages << text;
}

bool RecordingDialogs::errorDialog(QWidget *, const QString &text)
{
    errors << text;
    return answerOk;
}

QString RecordingDialogs::openFileName(QWidget *, const QString &title, const QString &filter,
                                       const QString &folder)
{
    // Logged before an answer is looked for, so a cancelled dialog leaves its entry too.
    fileDialogCalls << QStringList{"open", title, filter}.join('|');
    openFolders << folder;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString RecordingDialogs::saveFileName(QWidget *, const QString &title, const QString &filter,
                                       const QString &defaultSuffix, const QString &folder)
{
    fileDialogCalls << QStringList{"save", title, filter, defaultSuffix}.join('|');
    saveFolders << folder;
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

void RecordingDialogs::openUrl(const QUrl &url)
{
    urls << url;
}

void RecordingDialogs::execModal(QDialog *dialog)
{
    // Shown and closed again, as a user would after reading it.
    modals << dialog;
    dialog->show();
    // Sampled before whileModal runs, since that may close the dialog itself.
    modalWasVisible << dialog->isVisible();
    if (whileModal)
        whileModal(dialog);
    dialog->hide();
}

QString RecordingDialogs::askText(QWidget *, const QString &label, const QString &)
{
    textLabels << label;
    return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
}

bool RecordingDialogs::question(QWidget *, const QString &text)
{
    questions << text;
    // The emptiness test comes first because takeFirst() needs an element.
    return !questionAnswers.isEmpty() && questionAnswers.takeFirst();
}

std::optional<colvetra::SheetChoice> RecordingDialogs::sheetExport(QWidget *)
{
    // Counts the cancelled calls as well.
    ++sheetDialogs;
    if (sheetAnswers.isEmpty())
        return std::nullopt;
    return sheetAnswers.takeFirst();
}
