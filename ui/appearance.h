#pragma once

// How the main window looks: the fonts it was drawn with, its colours on the palette of the
// moment (light or dark), and captions that take the size of their text.

class QWidget;

namespace Ui {
class TfrmPrincipal;
}

namespace colvetra::appearance {

// Gives the window and its captions the fonts they were drawn with (a condensed face where
// the narrow ones are missing), and the busy caption its red.
void applyDesignFonts(Ui::TfrmPrincipal &ui, QWidget *window);

// Fits the link's colour, the pictures and the disabled texts to the application's palette;
// worked out afresh each time, so a change of theme comes out right both ways.
void adaptToPalette(Ui::TfrmPrincipal &ui, QWidget *window);

// Labels, check boxes and radio buttons placed without a size (property "autoSize") take
// the size of their caption: sized again after it changes.
void adjustAutoSize(QWidget *widget);

} // namespace colvetra::appearance
