#pragma once

#include <QColor>
#include <QPalette>

namespace trellowind {

// The window's own light and dark palettes, for when the desktop's scheme and the platform
// theme's palette disagree. Every text role meets a contrast of 4.5:1 against the background it
// is drawn on.
QPalette lightPalette();
QPalette darkPalette();

// WCAG 2 relative luminance (0 black to 1 white) and contrast ratio (1 to 21).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// Dark when the window's text is lighter than the window.
bool isDarkPalette(const QPalette& palette);

// The status bar's blue caption and the dialogs' red error text, readable on either palette.
QColor statusCaptionColor(const QPalette& palette);
QColor errorTextColor(const QPalette& palette);
// The status bar's progress fill, and its caption where the fill is under it: the palette's
// highlighted text where that reads at 4.5:1, else black or white, whichever reads better (one
// of the two always does).
QColor statusFillColor(const QPalette& palette);
QColor statusCaptionOnFillColor(const QPalette& palette);

} // namespace trellowind
