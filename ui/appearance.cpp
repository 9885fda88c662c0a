#include "appearance.h"

#include "icons.h"
#include "ui_frmprincipal.h"

#include <QApplication>

namespace colvetra::appearance {

namespace {

struct DesignFont {
    const char *control; // object name; empty for the window itself
    const char *family;  // nullptr: the parent's
    int pixelSize;       // 0: the parent's
    bool bold;
    bool italic;
    bool underline;
};

const DesignFont kDesignFonts[] = {
    {"", "Segoe UI", 12, false, false, false},
    {"lblTitulo", "Sans", 17, true, false, false},
    {"lblOcupado", "Sans", 13, true, true, false},
    {"lblSite", "Sans", 13, true, false, true},
    {"GroupFunc", "Sans", 13, false, false, false},
    {"lblConfigCOR", "Segoe UI", 12, true, false, false},
    {"lblSenha", "Segoe UI", 13, false, false, false},
    {"lblRecepcaoRX", nullptr, 0, true, false, false},
    {"lblRecepcaoLink", nullptr, 0, true, false, false},
};

// The window was drawn for narrow faces ("Segoe UI" and a narrow "Sans"). Where they are
// missing, a condensed face keeps the captions within the places drawn for them.
void installFontSubstitutes()
{
    static const bool installed = [] {
        const QStringList narrow{QStringLiteral("DejaVu Sans Condensed"),
                                 QStringLiteral("Liberation Sans Narrow")};
        QFont::insertSubstitutions(QStringLiteral("Segoe UI"), narrow);
        QFont::insertSubstitutions(QStringLiteral("Sans"), narrow);
        return true;
    }();
    Q_UNUSED(installed);
}

QFont designFont(const DesignFont &design)
{
    // Only what is set here is the control's own; the rest follows its parent.
    QFont font;
    if (design.family) {
        font.setFamily(QString::fromLatin1(design.family));
        font.setStyleHint(QFont::SansSerif);
    }
    if (design.pixelSize > 0)
        font.setPixelSize(design.pixelSize);
    if (design.bold)
        font.setBold(true);
    if (design.italic)
        font.setItalic(true);
    if (design.underline)
        font.setUnderline(true);
    return font;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

void applyDesignFonts(Ui::TfrmPrincipal &ui, QWidget *window)
{
    installFontSubstitutes();
    for (const DesignFont &design : kDesignFonts) {
        QWidget *widget = *design.control
                              ? window->findChild<QWidget *>(QString::fromLatin1(design.control))
                              : window;
        Q_ASSERT(widget);
        widget->setFont(designFont(design));
    }
    setTextColour(ui.lblOcupado, Qt::red);
}

void adaptToPalette(Ui::TfrmPrincipal &ui, QWidget *window)
{
    // The window's own colours hold on a light palette. On a dark one (window darker than its
    // text) the navy link and the black floppy would vanish into the background and greyed
    // captions fade: the link takes the palette's link colour, the pictures get light edges
    // and disabled texts are lifted.
    const QPalette natural = QApplication::palette(window);
    const bool dark = icons::isDark(natural);
    QPalette link;
    link.setColor(QPalette::WindowText,
                  dark ? natural.color(QPalette::Link) : QColor(0, 0, 128)); // navy
    ui.lblSite->setPalette(link);
    ui.btAbrirConfigSalva->setIcon(icons::openFolderIcon(dark));
    ui.btSalvarConfigArquivo->setIcon(icons::floppyDiskIcon(dark));

    QPalette own;
    if (dark) {
        const QColor text = natural.color(QPalette::WindowText);
        const QColor background = natural.color(QPalette::Window);
        // Halfway from the background to the text: dimmer than enabled text, still readable.
        auto towardsText = [](float back, float front) { return back + (front - back) * 0.5f; };
        const QColor disabled = QColor::fromRgbF(towardsText(background.redF(), text.redF()),
                                                 towardsText(background.greenF(), text.greenF()),
                                                 towardsText(background.blueF(), text.blueF()));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            own.setColor(QPalette::Disabled, role, disabled);
    }
    window->setPalette(own);
}

void adjustAutoSize(QWidget *widget)
{
    if (widget->property("autoSize").toBool())
        widget->adjustSize();
}

} // namespace colvetra::appearance
