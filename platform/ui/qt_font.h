#pragma once
// TFont to QFont: a negative Height is the character height in pixels, a positive one the cell
// height; "MS Sans Serif" is substituted by an installed sans. The colour is not part of a QFont:
// use ToQColor(font.Color).
#include <QFont>

#include "core/tfont.h"

// Registers the substitutes for the Windows faces the program names; call once after QApplication.
void InstallFontSubstitutions();
[[nodiscard]] QFont ToQFont(const TFont& font);

// The windows' design font: "MS Sans Serif" with a character height of pixels.
[[nodiscard]] QFont PixelFont(int pixels, TFontStyles style = 0);
