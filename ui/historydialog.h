#pragma once

// "Histórico": what a board held over time, newest first. One entry selected shows its
// settings by label, in the window's words; two show the settings that differ, the older
// entry's value beside the newer one's. The window loads an entry, or opens the folder, when
// asked.

#include "history.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace colvetra {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // Lists the history at once; throws Error when its index cannot be read.
    explicit HistoryDialog(const history::History &history, QWidget *parent = nullptr);

    const history::Listing &listing() const { return m_listing; }
    // Selects the entries at these rows (0 the newest), as a user's clicks would.
    void selectRows(const QList<int> &rows);

signals:
    // "Carregar na Janela": the entry's file.
    void loadRequested(const QString &path);
    // "Abrir Pasta": the history's folder.
    void openFolderRequested(const QString &folder);

private:
    void showSelection();
    void showEntry(const history::Entry &entry);
    void showDifferences(const history::Entry &older, const history::Entry &newer);
    QList<int> selectedRows() const;

    history::History m_history;
    history::Listing m_listing;
    QLabel *m_damage;
    QTableWidget *m_entries;
    QLabel *m_caption;
    QTableWidget *m_settings;
    QPushButton *m_load;
};

} // namespace colvetra
