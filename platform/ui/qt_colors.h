#pragma once
// TColor to what Qt shows: RGB as it is, system colours through the application's palette.
#include <QColor>
#include <QPalette>

class QWidget;

#include "core/tcolor.h"

[[nodiscard]] QColor ToQColor(TColor color);
[[nodiscard]] TColor FromQColor(const QColor& color);  // always an RGB TColor

// Gives one colour role of the widget's palette a TColor.
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, TColor color);
