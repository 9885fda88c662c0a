#pragma once

#include "boardlink.h"
#include "boardlist.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace colvetra {

class Dialogs;

// "Arquivo › Repetidoras...": the board list, to add, change and remove boards, and "Testar",
// which reads the chosen board as "Ler Placa" does (the board restarts and shows its
// settings; nothing is sent to it) and says whether it answered, without touching the window.
class BoardsDialog : public QDialog {
    Q_OBJECT
public:
    struct Context {
        BoardList *boards = nullptr;
        Dialogs *dialogs = nullptr;
        std::function<QStringList()> listPorts;    // the ports present, for the port field
        BoardLink::PortFactory makePort;           // as the window's link makes them
        CycleTiming timing;                        // as the window's link runs
        std::function<RemoteOptions()> remoteBase; // the window's consents of this run
    };

    explicit BoardsDialog(Context context, QWidget *parent = nullptr);

    // The board chosen in the list, or none.
    const Board *chosen() const;
    // The text "Testar" last gave.
    QString testResult() const;

public slots:
    void addClick();
    void editClick();
    void removeClick();
    void testClick();

signals:
    // A board was added, changed or removed.
    void changed();

private:
    void fill(const QString &select = QString());
    void showTest(const QString &text);
    void updateButtons();

    Context m_context;
    QListWidget *m_list;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_test;
    QLabel *m_result;
    QPointer<BoardLink> m_testLink;
};

} // namespace colvetra
