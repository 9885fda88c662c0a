/*
 * Fills a small fixed-size credits dialog and places it over its parent's window whenever the
 * program shows it.
 */
#include "frmsobre.h"

#include "buildsettings.h"
#include "ui_frmsobre.h"

#include <QScreen>
#include <QShowEvent>

TfrmSobre::TfrmSobre(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::TfrmSobre)
{
    m_ui->setupUi(this);

    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(29);
    title.setBold(true);
    m_ui->lblTitulo->setFont(title);
    m_ui->lblCreditos->setText(creditText().join(QLatin1Char('\n')));

    setFixedSize(320, 240);
    hide();
}

TfrmSobre::~TfrmSobre()
{
    delete m_ui;
}

QStringList TfrmSobre::creditText()
{
    QStringList lines{QStringLiteral("Placa Controladora COLVETRA 1"),
                      QStringLiteral("modelo para 3 rádios (RX TX Link)")};
    // Each '|' in the constant starts a new line. Empty pieces are kept, so "||" gives a blank
    // line.
    lines += QString::fromUtf8(colvetra::buildsettings::kCreditLines).split(QLatin1Char('|'));
    lines += QString();
    lines += QStringLiteral("DEUS SEJA LOUVADO!");
    return lines;
}

void TfrmSobre::showEvent(QShowEvent *event)
{
    // Centred on the main window each time it is opened.
    if (!event->spontaneous()) {
        if (QWidget *owner = parentWidget()) {
            const QRect frame = owner->window()->frameGeometry();
            // rect() starts at 0,0, so its centre is half the dialog: a frame centre of (499, 399)
            // minus (159, 119) moves it to (340, 280).
            move(frame.center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}
