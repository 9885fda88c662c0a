/*
 * Lets the user edit one board's name, port, certificate files and note, and hands the result to
 * the save callback it was given. The constructor fills the fields from the board, board() reads
 * them back into a copy of it, and accept() checks and saves that copy. The dialog closes as
 * accepted only after the callback has returned without throwing.
 */
#include "boardeditdialog.h"

#include "boardport.h"
#include "dialogs.h"
#include "error.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace colvetra {

// The dialogs pointer is used without a null check by accept() and pickFile(), so it must stay
// valid for as long as the dialog is in use.
BoardEditDialog::BoardEditDialog(const Board &board, const QStringList &ports, Dialogs *dialogs,
                                 Saver save, QWidget *parent)
    : QDialog(parent), m_original(board), m_dialogs(dialogs), m_save(std::move(save))
{
    setObjectName(QStringLiteral("boardEditDialog"));
    setWindowTitle(board.name.isEmpty() ? QStringLiteral("Nova Repetidora")
                                        : QStringLiteral("Repetidora %1").arg(board.name));
    auto *form = new QFormLayout(this);
    const auto edit = [this](const char *name, const QString &text) {
        auto *line = new QLineEdit(text, this);
        line->setObjectName(QLatin1String(name));
        return line;
    };
    m_name = edit("edtNome", board.name);
    form->addRow(QStringLiteral("&Nome:"), m_name);

    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("cmbPorta"));
    m_port->setEditable(true);
    m_port->addItems(ports);
    // Comes after addItems(): filling an empty combo box selects its first item, which would
    // replace the board's own port in the edit.
    m_port->setEditText(board.port);
    m_port->setToolTip(QStringLiteral("/dev/ttyUSB0, COM3, rfc2217s://SERVIDOR:PORTA ou "
                                      "rfc2217://SERVIDOR:PORTA"));
    form->addRow(QStringLiteral("&Porta:"), m_port);

    const auto fileRow = [&](const char *name, const QString &label, const QString &text) {
        QLineEdit *line = edit(name, text);
        auto *pick = new QToolButton(this);
        pick->setText(QStringLiteral("..."));
        pick->setAccessibleName(label + QStringLiteral(" (escolher arquivo)"));
        // The click comes after the constructor has returned, so the handler copies the line
        // pointer instead of capturing by reference as fileRow does.
        connect(pick, &QToolButton::clicked, this, [this, line] { pickFile(line); });
        auto *row = new QHBoxLayout;
        row->addWidget(line);
        row->addWidget(pick);
        form->addRow(label, row);
        return line;
    };
    m_ca = fileRow("edtCa", QStringLiteral("&Autoridade (CA):"), board.caFile);
    m_cert = fileRow("edtCert", QStringLiteral("&Certificado do cliente:"), board.certFile);
    m_key = fileRow("edtChave", QStringLiteral("C&have:"), board.keyFile);
    m_note = edit("edtNota", board.note);
    form->addRow(QStringLiteral("N&ota:"), m_note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &BoardEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BoardEditDialog::reject);
    form->addRow(buttons);
    setMinimumWidth(460);
}

Board BoardEditDialog::board() const
{
    // Starting from the original keeps whatever the form has no field for.
    Board board = m_original;
    board.name = m_name->text().trimmed();
    board.port = rememberedPort(m_port->currentText());
    board.caFile = m_ca->text().trimmed();
    board.certFile = m_cert->text().trimmed();
    board.keyFile = m_key->text().trimmed();
    board.note = m_note->text();
    // The consent was for the address it was given for.
    if (board.port != m_original.port)
        board.plainAllowed = false;
    return board;
}

// An Error from the file check or from the save is shown and leaves the dialog open with the
// entries intact, so the user can correct them and try again.
void BoardEditDialog::accept()
{
    const Board chosen = board();
    try {
        checkRemoteFiles(boardRemoteOptions(chosen));
        m_save(chosen);
    } catch (const Error &error) {
        m_dialogs->message(this, error.text());
        return;
    }
    QDialog::accept();
}

// Browsing starts in the folder of the file already entered: /etc/ssl/ca.pem opens /etc/ssl. An
// empty field passes no folder.
void BoardEditDialog::pickFile(QLineEdit *edit)
{
    const QString path = m_dialogs->openFileName(
        this, QStringLiteral("Selecione o arquivo (PEM)"),
        QStringLiteral("Certificados e chaves (*.pem *.crt *.cer *.key);;Todos os arquivos (*)"),
        edit->text().isEmpty() ? QString() : QFileInfo(edit->text()).absolutePath());
    // An empty path means nothing was chosen, so the earlier entry stays.
    if (!path.isEmpty())
        edit->setText(path);
}

} // namespace colvetra
