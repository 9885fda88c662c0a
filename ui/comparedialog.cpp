/*
 * Lists the settings that differ between the window and the board, and records what the user wants
 * done about them. The constructor fills the table and the summary once, from the values it is
 * given. Each button goes through choose(), which stores the choice and closes the dialog; the
 * caller reads choice() afterwards.
 */
#include "comparedialog.h"

#include "settingsdiff.h"
#include "ui_comparedialog.h"

#include <QHeaderView>
#include <QPushButton>

namespace colvetra {

CompareDialog::CompareDialog(const record::Values &window, const record::Values &board,
                             QWidget *parent)
    : QDialog(parent), m_ui(new Ui::CompareDialog)
{
    m_ui->setupUi(this);
    m_write =
        m_ui->botoes->addButton(QStringLiteral("&Gravar na Placa"), QDialogButtonBox::AcceptRole);
    m_write->setObjectName(QStringLiteral("btGravarNaPlaca"));
    m_load =
        m_ui->botoes->addButton(QStringLiteral("&Carregar da Placa"), QDialogButtonBox::ActionRole);
    m_load->setObjectName(QStringLiteral("btCarregarDaPlaca"));
    m_close = m_ui->botoes->addButton(QStringLiteral("&Fechar"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btFechar"));
    connect(m_write, &QPushButton::clicked, this, [this] { choose(Choice::Write); });
    connect(m_load, &QPushButton::clicked, this, [this] { choose(Choice::Load); });
    connect(m_close, &QPushButton::clicked, this, [this] { choose(Choice::Close); });

    // Older is the board's, newer the window's: what a write would change.
    const QList<settingsdiff::Difference> found = settingsdiff::between(board, window);
    QTableWidget *table = m_ui->tblDiferencas;
    table->setRowCount(int(found.size()));
    for (int row = 0; row < found.size(); ++row) {
        const settingsdiff::Difference &d = found[row];
        const record::Field &field = record::fields()[std::size_t(d.field)];
        // The columns are label, window value, board value, so the newer side comes before the
        // older one.
        const QString cells[] = {settingsdiff::label(field),
                                 settingsdiff::windowValue(field, d.newer),
                                 settingsdiff::windowValue(field, d.older)};
        for (int column = 0; column < 3; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    table->setVisible(!found.isEmpty());
    if (found.isEmpty())
        m_summary = QStringLiteral("Nenhuma configuração difere: a placa tem as mesmas "
                                   "configurações que a janela.");
    else if (found.size() == 1)
        m_summary = QStringLiteral("1 configuração difere entre a janela e a placa:");
    else
        m_summary =
            QStringLiteral("%1 configurações diferem entre a janela e a placa:").arg(found.size());
    m_ui->lblResumo->setText(m_summary);
    // Enter closes without writing, unless setAskingBeforeWrite(true) moves the default to the
    // write button.
    m_close->setDefault(true);
    if (found.isEmpty())
        adjustSize();
}

CompareDialog::~CompareDialog()
{
    delete m_ui;
}

void CompareDialog::setAskingBeforeWrite(bool asking)
{
    // Built from m_summary each time, not from the label's text, so repeated calls don't add the
    // question twice and passing false removes it.
    m_ui->lblResumo->setText(
        asking ? m_summary + QStringLiteral("\nGravar as configurações da janela na placa?")
               : m_summary);
    m_write->setDefault(asking);
    m_close->setDefault(!asking);
}

int CompareDialog::differenceCount() const
{
    return m_ui->tblDiferencas->rowCount();
}

void CompareDialog::choose(Choice choice)
{
    // Stored before the dialog closes, so that code run by accept() or reject() already sees it. A
    // dialog dismissed without a button, as with Esc, doesn't pass here and keeps the initial
    // Choice::Close.
    m_choice = choice;
    if (choice == Choice::Close)
        reject();
    else
        accept();
}

} // namespace colvetra
