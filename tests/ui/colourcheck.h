#pragma once

// Colours as a reader sees them: contrast ratios, how much of a picture shows on its
// background, and a dark desktop theme to try the window on.

#include <QColor>
#include <QImage>
#include <QPalette>

namespace colourcheck {

// A dark theme as desktops ship them: light text on a dark grey, a light-blue link, and
// disabled text barely apart from the background.
QPalette darkPalette();

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor &a, const QColor &b);

// Pixels of the picture that stand apart from the background by at least the given ratio.
int visiblePixels(const QImage &picture, const QColor &background, double ratio);

} // namespace colourcheck
