#pragma once
// TColor to what Qt shows: RGB as it is, system colours through the application's palette.
#include <QColor>
#include <QPalette>
#include <vector>

class QAbstractButton;
class QWidget;

#include "core/tcolor.h"

[[nodiscard]] QColor ToQColor(TColor color);
[[nodiscard]] TColor FromQColor(const QColor& color);  // always an RGB TColor

// Gives one colour role of the widget's palette a TColor.
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, TColor color);

// Contrast of two colours as accessibility guidelines reckon it, from their relative luminance:
// 1 for the same colour up to 21 for black on white. Text reads well from 4.5.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);
inline constexpr double kReadableContrast = 4.5;

// A dark desktop: the palette's window text is lighter than its window.
[[nodiscard]] bool IsDarkPalette(const QPalette& palette);

// The colour to draw text on background with. Under a light application palette, the one given,
// so the designed colours stay exactly as designed; under a dark one, the given colour where it
// reads, else that colour mixed toward white or black (whichever the background lets read) just
// far enough to read.
[[nodiscard]] QColor ReadableTextColor(const QColor& text, const QColor& background);
// The same for text drawn on any of several backgrounds (a shaded face): it reads on each.
[[nodiscard]] QColor ReadableTextColor(const QColor& text, const std::vector<QColor>& backgrounds);

// The colours the widget's style paints a push button's face with where its label goes, at rest,
// under the mouse and pressed.
[[nodiscard]] std::vector<QColor> PaintedButtonFaces(const QAbstractButton* button);

// Sets the widget's text roles (window, button and edit text) to what ReadableTextColor makes of
// color on each role's background; a button's text on the faces its style paints.
void SetReadableTextColor(QWidget* widget, TColor color);
