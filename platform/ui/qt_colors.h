#pragma once
// TColor to what Qt shows: RGB as it is, system colours through the application's palette.
#include <QColor>

#include "platform/ui/tcolor.h"

[[nodiscard]] QColor ToQColor(TColor color);
[[nodiscard]] TColor FromQColor(const QColor& color);  // always an RGB TColor
