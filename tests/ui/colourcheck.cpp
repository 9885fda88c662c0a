/*
 * Measures colours by the WCAG contrast formula and counts the pixels of a picture that stand out
 * from a background; also builds a dark palette to try them on.
 */
#include "colourcheck.h"

#include <algorithm>
#include <cmath>

namespace colourcheck {

namespace {

double luminance(const QColor &colour)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

} // namespace

QPalette darkPalette()
{
    QPalette palette(QColor(53, 53, 53), QColor(42, 42, 42));
    palette.setColor(QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(QPalette::Text, QColor(239, 240, 241));
    palette.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    palette.setColor(QPalette::Base, QColor(35, 38, 41));
    palette.setColor(QPalette::Link, QColor(41, 128, 185));
    // Must follow the calls above: setColor() without a group sets the disabled group as well.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(70, 70, 70));
    return palette;
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of arguments is free: black and white give 1.05
    // / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int visiblePixels(const QImage &picture, const QColor &background, double ratio)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            // Faint pixels, with alpha 200 or less of 255, are left out whatever their colour.
            if (colour.alpha() > 200 && contrast(colour, background) >= ratio)
                ++count;
        }
    }
    return count;
}

} // namespace colourcheck
