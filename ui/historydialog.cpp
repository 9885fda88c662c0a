/*
 * Builds a dialog with a list of history entries above a table of settings, and refills that table
 * whenever the selection changes. The listing is read once, in the constructor, and row n of the
 * upper table stays entry n of that listing, so a row number is all the other methods need. A
 * selection change reaches showSelection, which picks one entry, a comparison of two, or a hint,
 * and turns an Error into caption text. Loading an entry and opening the folder are only
 * signalled, for the dialog's user to carry out.
 */
#include "historydialog.h"

#include "configfile.h"
#include "error.h"
#include "settingsdiff.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace colvetra {

namespace {

// Converts to local time, so the list, the captions and the comparison's column heads all show an
// entry's time alike.
QString timeText(const history::Entry &entry)
{
    return entry.time.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Makes a read-only table with no rows, owned by the parent. Empty headers give it no columns
// either, so whoever fills it must set the column count first.
QTableWidget *table(const QString &name, const QStringList &headers, QWidget *parent)
{
    auto *widget = new QTableWidget(0, int(headers.size()), parent);
    widget->setObjectName(name);
    widget->setHorizontalHeaderLabels(headers);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->verticalHeader()->hide();
    widget->horizontalHeader()->setStretchLastSection(true);
    return widget;
}

// The row and its columns must exist already, since setItem does not grow the table. The table
// takes ownership of the items.
void setRow(QTableWidget *widget, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size(); ++column)
        widget->setItem(row, column, new QTableWidgetItem(texts.at(column)));
}

} // namespace

// The listing is read before any child widget is built, so an Error from it leaves the constructor
// with nothing half made. It is a snapshot: entries saved while the dialog is open do not appear
// in it.
HistoryDialog::HistoryDialog(const history::History &history, QWidget *parent)
    : QDialog(parent), m_history(history), m_listing(history.list())
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Histórico de %1").arg(history.key()));
    auto *layout = new QVBoxLayout(this);

    m_damage = new QLabel(history::damageText(history.folder(), m_listing.damagedLines), this);
    m_damage->setObjectName(QStringLiteral("historyDamage"));
    m_damage->setWordWrap(true);
    m_damage->setVisible(!m_listing.damagedLines.isEmpty());
    layout->addWidget(m_damage);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    m_entries = table(QStringLiteral("historyEntries"),
                      {QStringLiteral("Data e Hora"), QStringLiteral("Tipo"),
                       QStringLiteral("Resultado"), QStringLiteral("Porta")},
                      splitter);
    m_entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_entries->setRowCount(int(m_listing.entries.size()));
    for (int row = 0; row < m_listing.entries.size(); ++row) {
        const history::Entry &entry = m_listing.entries.at(row);
        // Rows keep the listing's order, and sorting is never switched on. Sorting the table would
        // break the use of row numbers as entry indexes.
        setRow(m_entries, row,
               {timeText(entry), history::kindText(entry.kind), entry.outcome, entry.port});
    }
    m_entries->resizeColumnsToContents();
    auto *lower = new QWidget(splitter);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(m_listing.entries.isEmpty()
                               ? QStringLiteral("Nenhuma leitura ou gravação guardada ainda.")
                               : QStringLiteral("Selecione uma entrada para ver as "
                                                "configurações, ou duas para compará-las."),
                           lower);
    m_caption->setObjectName(QStringLiteral("historyCaption"));
    m_caption->setWordWrap(true);
    lowerLayout->addWidget(m_caption);
    m_settings = table(QStringLiteral("historySettings"), {}, lower);
    m_settings->setSelectionMode(QAbstractItemView::NoSelection);
    lowerLayout->addWidget(m_settings);
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_load = buttons->addButton(QStringLiteral("Carregar na Janela"), QDialogButtonBox::ActionRole);
    m_load->setObjectName(QStringLiteral("historyLoad"));
    m_load->setEnabled(false);
    QPushButton *folder =
        buttons->addButton(QStringLiteral("Abrir Pasta"), QDialogButtonBox::ActionRole);
    folder->setObjectName(QStringLiteral("historyFolder"));
    buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_entries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryDialog::showSelection);
    connect(m_load, &QPushButton::clicked, this, [this] {
        // The selection is read again at the click. The size check also keeps first() from being
        // called on an empty list.
        const QList<int> rows = selectedRows();
        if (rows.size() == 1)
            emit loadRequested(m_listing.entries.at(rows.first()).path);
    });
    connect(folder, &QPushButton::clicked, this,
            [this] { emit openFolderRequested(m_history.folder()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(720, 560);
}

// Each select call adds a row and triggers showSelection by itself: for rows 0 and 2, entry 0 is
// shown first, then the comparison of both.
void HistoryDialog::selectRows(const QList<int> &rows)
{
    m_entries->clearSelection();
    for (int row : rows) {
        m_entries->selectionModel()->select(m_entries->model()->index(row, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }
}

// The selection model promises no order, so the rows are sorted ascending. showSelection relies on
// this to tell the newer entry from the older: clicking row 4 and then row 1 still gives 1, 4.
QList<int> HistoryDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_entries->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HistoryDialog::showSelection()
{
    const QList<int> rows = selectedRows();
    m_load->setEnabled(rows.size() == 1);
    // The old rows go first, so values from an earlier selection never stay under a new caption or
    // hint.
    m_settings->setRowCount(0);
    try {
        if (rows.size() == 1) {
            showEntry(m_listing.entries.at(rows.first()));
        } else if (rows.size() == 2) {
            // Newest first: the higher row is the older entry.
            showDifferences(m_listing.entries.at(rows.at(1)), m_listing.entries.at(rows.at(0)));
        } else {
            m_caption->setText(rows.isEmpty() ? QStringLiteral("Selecione uma entrada para ver "
                                                               "as configurações, ou duas para "
                                                               "compará-las.")
                                              : QStringLiteral("Selecione no máximo duas "
                                                               "entradas para compará-las."));
        }
    } catch (const Error &error) {
        // Drops any rows made before the error, so its text does not stand above a partly filled
        // table.
        m_settings->setRowCount(0);
        m_caption->setText(error.text());
    }
}

void HistoryDialog::showEntry(const history::Entry &entry)
{
    // Loading comes before any change to the caption or table, so an Error here reaches
    // showSelection with both untouched by this method.
    const record::Values values = configfile::load(entry.path).values;
    m_caption->setText(QStringLiteral("Configurações de %1 (%2): %3")
                           .arg(timeText(entry), history::kindText(entry.kind),
                                QDir::toNativeSeparators(entry.path)));
    // The table is shared with the comparison, which uses three columns, so count and headers are
    // set anew each time.
    m_settings->setColumnCount(2);
    m_settings->setHorizontalHeaderLabels(
        {QStringLiteral("Configuração"), QStringLiteral("Valor")});
    const auto &fields = record::fields();
    m_settings->setRowCount(int(fields.size()));
    // Values and fields share one order: values[i] belongs to fields[i].
    for (std::size_t i = 0; i < fields.size(); ++i) {
        setRow(m_settings, int(i),
               {settingsdiff::label(fields[i]), settingsdiff::windowValue(fields[i], values[i])});
    }
    m_settings->resizeColumnToContents(0);
}

void HistoryDialog::showDifferences(const history::Entry &older, const history::Entry &newer)
{
    // Both files are loaded before the table is touched, so a comparison needs both to be
    // readable.
    const record::Values before = configfile::load(older.path).values;
    const record::Values after = configfile::load(newer.path).values;
    const QList<settingsdiff::Difference> differences = settingsdiff::between(before, after);
    m_settings->setColumnCount(3);
    m_settings->setHorizontalHeaderLabels(
        {QStringLiteral("Configuração"), timeText(older), timeText(newer)});
    // Only differing settings get a row. With no differences the table keeps its headers, which
    // name both times, and the caption says the entries are equal.
    m_settings->setRowCount(int(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const settingsdiff::Difference &d = differences.at(row);
        // A difference carries the field's index, not its row here: if only fields 3 and 7 differ,
        // they fill rows 0 and 1.
        const record::Field &field = record::fields()[std::size_t(d.field)];
        setRow(m_settings, row,
               {settingsdiff::label(field), settingsdiff::windowValue(field, d.older),
                settingsdiff::windowValue(field, d.newer)});
    }
    m_settings->resizeColumnToContents(0);
    m_caption->setText(differences.isEmpty()
                           ? QStringLiteral("As duas entradas têm as mesmas configurações.")
                           : QStringLiteral("Configurações que diferem entre %1 (anterior) e "
                                            "%2 (posterior):")
                                 .arg(timeText(older), timeText(newer)));
}

} // namespace colvetra
