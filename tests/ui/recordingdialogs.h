#pragma once

#include "dialogs.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <functional>

class QDialog;

// Dialogs that open nothing: they record what the window asks and answer from lists the test
// fills in.
class RecordingDialogs : public colvetra::Dialogs {
public:
    void message(QWidget *parent, const QString &text) override;
    bool errorDialog(QWidget *parent, const QString &text) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &folder = QString()) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &defaultSuffix, const QString &folder = QString()) override;
    void openUrl(const QUrl &url) override;
    void execModal(QDialog *dialog) override;
    QString askText(QWidget *parent, const QString &label, const QString &text = {}) override;
    bool question(QWidget *parent, const QString &text) override;
    std::optional<colvetra::SheetChoice> sheetExport(QWidget *parent) override;

    QStringList messages;
    QStringList errors;
    bool answerOk = true; // the error dialog's answer

    QStringList fileNames;       // answers to the file dialogs, in order; none = cancelled
    QStringList fileDialogCalls; // "open|title|filter" or "save|title|filter|suffix"
    QStringList openFolders;     // the folder each open dialog started in
    QStringList saveFolders;     // the folder each save dialog started in

    QStringList textLabels;      // what each text dialog asked
    QStringList textAnswers;     // answers to them, in order; none = cancelled
    QStringList questions;       // the questions asked
    QList<bool> questionAnswers; // answers to them, in order; none = Não

    QList<colvetra::SheetChoice>
        sheetAnswers;     // answers to "Exportar Folha", in order; none = cancelled
    int sheetDialogs = 0; // how many times it opened

    QList<QUrl> urls;
    QList<QDialog *> modals;
    std::function<void(QDialog *)> whileModal; // what the user does in each, while it is shown
    QList<bool> modalWasVisible;               // whether each dialog was shown while "modal"
};
