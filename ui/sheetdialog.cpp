/*
 * Asks for the name, type and password option of an exported sheet; the dialog itself writes no
 * file. The type list drives the name's ending but not the reverse: choosing a type rewrites the
 * ending, while a typed or browsed name leaves the list alone. path() lets a recognised ending in
 * the name win over the list, so callers should go by path() for the format.
 */
#include "sheetdialog.h"

#include "sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace colvetra {

namespace {

// The types by their endings, in the order the list shows them.
const char *const kSuffixes[] = {"pdf", "csv", "html"};

} // namespace

SheetDialog::SheetDialog(QWidget *parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_type(new QComboBox(this)),
      m_showPassword(new QCheckBox(QStringLiteral("Mostrar a senha DTMF"), this))
{
    setWindowTitle(QStringLiteral("Exportar Folha"));
    m_name->setObjectName(QStringLiteral("sheetName"));
    m_type->setObjectName(QStringLiteral("sheetType"));
    m_showPassword->setObjectName(QStringLiteral("sheetShowPassword"));
    // The rows must keep the order of kSuffixes, since suffix() looks up the ending by row.
    // browse() also uses these texts as file filters, so each needs its pattern in parentheses.
    m_type->addItems({QStringLiteral("PDF, para imprimir (*.pdf)"),
                      QStringLiteral("Planilha CSV (*.csv)"),
                      QStringLiteral("Página HTML (*.html)")});
    // The ending matches the first row, which is selected by default.
    m_name->setText(QDir::home().filePath(QStringLiteral("folha.pdf")));
    m_name->setMinimumWidth(m_name->fontMetrics().averageCharWidth() * 50);

    auto *browse = new QPushButton(QStringLiteral("Procurar..."), this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(m_name);
    nameRow->addWidget(browse);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Arquivo:"), nameRow);
    form->addRow(QStringLiteral("Tipo:"), m_type);
    form->addRow(m_showPassword);
    form->addRow(buttons);

    connect(browse, &QPushButton::clicked, this, &SheetDialog::browse);
    connect(m_type, &QComboBox::currentIndexChanged, this, &SheetDialog::typeChosen);
    connect(buttons, &QDialogButtonBox::accepted, this, &SheetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SheetDialog::reject);
}

QString SheetDialog::suffix() const
{
    // No selection (-1) counts as the first row. The upper bound is the last index of kSuffixes
    // and must grow with it.
    return QString::fromLatin1(kSuffixes[qBound(0, m_type->currentIndex(), 2)]);
}

QString SheetDialog::path() const
{
    const QString name = m_name->text().trimmed();
    // With CSV chosen, "folha" becomes "folha.csv"; an empty name stays empty instead of turning
    // into a bare ending.
    if (name.isEmpty() || sheet::formatOf(name))
        return name;
    return name + QLatin1Char('.') + suffix();
}

bool SheetDialog::showPassword() const
{
    return m_showPassword->isChecked();
}

void SheetDialog::accept()
{
    // Ok with a blank name leaves the dialog open, so once accepted, path() is not empty.
    if (m_name->text().trimmed().isEmpty())
        return;
    QDialog::accept();
}

void SheetDialog::browse()
{
    QFileDialog dialog(this, windowTitle(), QFileInfo(m_name->text()).absolutePath(),
                       m_type->currentText());
    // Qt's own dialog takes its texts from Qt's translations, not from the system.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix());
    dialog.selectFile(QFileInfo(m_name->text()).fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_name->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void SheetDialog::typeChosen()
{
    // The name follows the type: its ending becomes the new type's.
    QString name = m_name->text().trimmed();
    // Only a recognised ending is cut: "folha.pdf" is reduced to "folha", then gets ".csv" when
    // CSV is chosen. Any other ending stays, with the new one added after it.
    if (sheet::formatOf(name))
        name.truncate(name.lastIndexOf(QLatin1Char('.')));
    if (!name.isEmpty())
        m_name->setText(name + QLatin1Char('.') + suffix());
}

} // namespace colvetra
