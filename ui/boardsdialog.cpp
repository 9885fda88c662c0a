/*
 * Shows the board list and lets the user add, edit, remove and test its boards. Adding or editing
 * opens a BoardEditDialog whose saver updates m_context.boards, refills the rows and emits
 * changed(). A row carries only its board's name, and chosen() looks the board up by that name on
 * each call. A test runs on a BoardLink of its own, and while m_testLink holds it no second test
 * starts. Test messages go through showTest(), which also brings the buttons up to date.
 */
#include "boardsdialog.h"

#include "boardeditdialog.h"
#include "boardport.h"
#include "dialogs.h"
#include "error.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace colvetra {

BoardsDialog::BoardsDialog(Context context, QWidget *parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("boardsDialog"));
    setWindowTitle(QStringLiteral("Repetidoras"));
    auto *layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("boardList"));
    m_list->setAccessibleName(QStringLiteral("Repetidoras"));
    layout->addWidget(m_list);

    auto *row = new QHBoxLayout;
    const auto button = [this, row](const char *name, const QString &text) {
        auto *pushButton = new QPushButton(text, this);
        pushButton->setObjectName(QLatin1String(name));
        // A push button in a QDialog is auto-default unless told otherwise, so Enter pressed
        // elsewhere in the dialog could set one of these off.
        pushButton->setAutoDefault(false);
        row->addWidget(pushButton);
        return pushButton;
    };
    connect(button("btAdicionar", QStringLiteral("&Adicionar...")), &QPushButton::clicked, this,
            &BoardsDialog::addClick);
    m_edit = button("btEditar", QStringLiteral("&Editar..."));
    connect(m_edit, &QPushButton::clicked, this, &BoardsDialog::editClick);
    m_remove = button("btRemover", QStringLiteral("&Remover"));
    connect(m_remove, &QPushButton::clicked, this, &BoardsDialog::removeClick);
    m_test = button("btTestar", QStringLiteral("&Testar"));
    connect(m_test, &QPushButton::clicked, this, &BoardsDialog::testClick);
    row->addStretch();
    layout->addLayout(row);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblTeste"));
    m_result->setWordWrap(true);
    layout->addWidget(m_result);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &BoardsDialog::reject);
    layout->addWidget(buttons);

    connect(m_list, &QListWidget::currentRowChanged, this, &BoardsDialog::updateButtons);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &BoardsDialog::editClick);
    resize(520, 320);
    // Comes after the buttons are made, since it ends in updateButtons(), which uses them.
    fill();
}

// Rebuilds the rows from the reloaded list and chooses the board named in select, or the first row
// when none matches, as after a removal. Don't keep using a pointer from chosen() across this
// call: the list is reloaded first.
void BoardsDialog::fill(const QString &select)
{
    m_context.boards->reload();
    m_list->clear();
    for (const Board &board : m_context.boards->boards()) {
        QString text = board.name + QStringLiteral(" — ") + board.port;
        if (!board.note.isEmpty())
            text += QStringLiteral(" (%1)").arg(board.note);
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, board.name);
        if (board.name == select)
            m_list->setCurrentItem(item);
    }
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    updateButtons();
}

const Board *BoardsDialog::chosen() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? m_context.boards->find(item->data(Qt::UserRole).toString()) : nullptr;
}

QString BoardsDialog::testResult() const
{
    return m_result->text();
}

void BoardsDialog::updateButtons()
{
    const bool any = chosen() != nullptr;
    m_edit->setEnabled(any);
    m_remove->setEnabled(any);
    m_test->setEnabled(any && !m_testLink);
}

void BoardsDialog::addClick()
{
    const QStringList ports = m_context.listPorts ? m_context.listPorts() : QStringList();
    auto *dialog = new BoardEditDialog(
        Board(), ports, m_context.dialogs,
        [this](const Board &board) {
            // An Error from add() skips the refill and the signal and goes on to the edit dialog,
            // which shows it and stays open.
            m_context.boards->add(board);
            fill(board.name);
            emit changed();
        },
        this);
    // The edit dialog is a child of this one, so without this each closed one would stay in memory
    // until this dialog is destroyed.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    m_context.dialogs->execModal(dialog);
}

void BoardsDialog::editClick()
{
    const Board *board = chosen();
    if (!board)
        return;
    // Copied because the saver runs later and needs the old name to find the entry: renaming "A"
    // to "B" calls replace("A", ...) and then selects "B".
    const QString name = board->name;
    const QStringList ports = m_context.listPorts ? m_context.listPorts() : QStringList();
    auto *dialog = new BoardEditDialog(
        *board, ports, m_context.dialogs,
        [this, name](const Board &changedBoard) {
            m_context.boards->replace(name, changedBoard);
            fill(changedBoard.name);
            emit changed();
        },
        this);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    m_context.dialogs->execModal(dialog);
}

void BoardsDialog::removeClick()
{
    const Board *board = chosen();
    if (!board)
        return;
    const QString name = board->name;
    if (!m_context.dialogs->question(
            this, QStringLiteral("Remover a repetidora \"%1\" da lista?").arg(name)))
        return;
    try {
        m_context.boards->remove(name);
    } catch (const Error &error) {
        m_context.dialogs->message(this, error.text());
    }
    fill();
    emit changed();
}

void BoardsDialog::testClick()
{
    const Board *board = chosen();
    if (!board || m_testLink)
        return;
    const QString name = board->name;
    ResolvedPort resolved;
    try {
        resolved =
            resolveBoard(*board, m_context.remoteBase ? m_context.remoteBase() : RemoteOptions());
    } catch (const Error &error) {
        showTest(error.text());
        return;
    }
    // A link of its own: what the board shows does not reach the window.
    m_testLink = new BoardLink(m_context.timing, m_context.makePort, this);
    m_testLink->setObjectName(QStringLiteral("testLink"));
    m_testLink->setRemoteOptions(resolved.remote);
    connect(m_testLink, &BoardLink::settingsRead, this,
            [this, name] { showTest(QStringLiteral("A repetidora \"%1\" respondeu.").arg(name)); });
    connect(m_testLink, &BoardLink::failed, this, [this, name](const QString &text) {
        showTest(QStringLiteral("A repetidora \"%1\" não respondeu: %2").arg(name, text));
    });
    // The link goes once its read has ended and its port is closed.
    connect(m_testLink, &BoardLink::activityChanged, this, [this](BoardLink::Activity activity) {
        if (activity != BoardLink::Activity::Idle || !m_testLink)
            return;
        // The link is still emitting this signal, so it may only be deleted later. The pointer is
        // cleared by hand because a QPointer turns null only on the actual deletion, and until
        // then updateButtons() would keep "Testar" disabled.
        m_testLink->deleteLater();
        m_testLink = nullptr;
        updateButtons();
    });
    // Shown before the read starts, so that a message the link gives during startRead() replaces
    // this one and not the reverse. It also disables "Testar", as m_testLink is now set.
    showTest(QStringLiteral("Testando \"%1\" em %2...").arg(name, resolved.port));
    try {
        m_testLink->startRead(resolved.port);
    } catch (const Error &error) {
        // Deleting the link at once makes the QPointer null, so the updateButtons() inside
        // showTest() enables "Testar" again.
        delete m_testLink;
        showTest(QStringLiteral("A repetidora \"%1\" não respondeu: %2").arg(name, error.text()));
    }
}

void BoardsDialog::showTest(const QString &text)
{
    m_result->setText(text);
    updateButtons();
}

} // namespace colvetra
