#include "platform/ui/qt_colors.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct SystemRole {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// Indexed by the Windows system colour number (COLOR_SCROLLBAR = 0 ... COLOR_MENUBAR = 30): the
// palette entry that plays the same part on this desktop.
constexpr std::array<SystemRole, 31> kSystemRoles{{
    {QPalette::Active, QPalette::Midlight},         // 0 scroll bar track
    {QPalette::Active, QPalette::Dark},             // 1 desktop background
    {QPalette::Active, QPalette::Highlight},        // 2 active caption
    {QPalette::Active, QPalette::Mid},              // 3 inactive caption
    {QPalette::Active, QPalette::Window},           // 4 menu background
    {QPalette::Active, QPalette::Base},             // 5 window background
    {QPalette::Active, QPalette::Shadow},           // 6 window frame
    {QPalette::Active, QPalette::WindowText},       // 7 menu text
    {QPalette::Active, QPalette::WindowText},       // 8 window text
    {QPalette::Active, QPalette::HighlightedText},  // 9 caption text
    {QPalette::Active, QPalette::Midlight},         // 10 active border
    {QPalette::Active, QPalette::Midlight},         // 11 inactive border
    {QPalette::Active, QPalette::Dark},             // 12 MDI workspace
    {QPalette::Active, QPalette::Highlight},        // 13 selection
    {QPalette::Active, QPalette::HighlightedText},  // 14 selected text
    {QPalette::Active, QPalette::Button},           // 15 button face
    {QPalette::Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text},           // 17 grey text
    {QPalette::Active, QPalette::ButtonText},       // 18 button text
    {QPalette::Disabled, QPalette::WindowText},     // 19 inactive caption text
    {QPalette::Active, QPalette::Light},            // 20 button highlight
    {QPalette::Active, QPalette::Shadow},           // 21 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 22 3-D light
    {QPalette::Active, QPalette::ToolTipText},      // 23 tooltip text
    {QPalette::Active, QPalette::ToolTipBase},      // 24 tooltip background
    {QPalette::Active, QPalette::WindowText},       // 25 unused by Windows
    {QPalette::Active, QPalette::Link},             // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},        // 27 active caption gradient
    {QPalette::Active, QPalette::Mid},              // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},        // 29 highlighted menu item
    {QPalette::Active, QPalette::Window},           // 30 menu bar
}};

}  // namespace

QColor ToQColor(TColor color) {
  const auto bits = static_cast<std::uint32_t>(color);
  if (IsSystemColor(color)) {
    const unsigned index = bits & 0xFFu;
    // Windows answers an unknown system colour with black; so do we.
    if (index >= kSystemRoles.size()) return QColor(0, 0, 0);
    const SystemRole& entry = kSystemRoles[index];
    return QGuiApplication::palette().color(entry.group, entry.role);
  }
  // The high byte of an RGB colour selects a palette mode on Windows; the colour is the low 24
  // bits.
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

TColor FromQColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return RgbColor(rgb.red(), rgb.green(), rgb.blue());
}

void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(role, ToQColor(color));
  widget->setPalette(palette);
}

namespace {

double Luminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  const auto linear = [](float channel) {
    const double c = channel;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  const auto channel = [share](int x, int y) {
    return static_cast<int>(std::lround(x + (y - x) * share));
  };
  return {channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue())};
}

}  // namespace

constexpr double kMostContrast = 21;

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Active, QPalette::WindowText).lightness() >
         palette.color(QPalette::Active, QPalette::Window).lightness();
}

QColor ReadableTextColor(const QColor& text, const QColor& background) {
  return ReadableTextColor(text, std::vector<QColor>{background});
}

QColor ReadableTextColor(const QColor& text, const std::vector<QColor>& backgrounds) {
  const auto reads = [&](const QColor& color) {
    for (const QColor& background : backgrounds)
      if (ContrastRatio(color, background) < kReadableContrast) return false;
    return true;
  };
  if (!IsDarkPalette(QGuiApplication::palette()) || backgrounds.empty() || reads(text)) return text;
  // toward the end that contrasts more with the lightest and the darkest background alike
  const QColor white(255, 255, 255);
  const QColor black(0, 0, 0);
  double toWhite = kMostContrast;
  double toBlack = kMostContrast;
  for (const QColor& background : backgrounds) {
    toWhite = std::min(toWhite, ContrastRatio(white, background));
    toBlack = std::min(toBlack, ContrastRatio(black, background));
  }
  const QColor end = toWhite >= toBlack ? white : black;
  constexpr int kSteps = 20;
  for (int step = 1; step < kSteps; ++step) {
    const QColor mixed = Mix(text, end, static_cast<double>(step) / kSteps);
    if (reads(mixed)) return mixed;
  }
  return end;
}

std::vector<QColor> PaintedButtonFaces(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = QRect(QPoint(0, 0), button->size().expandedTo(QSize(16, 16)));
  const QStyle* style = button->style();
  const QRect inside = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  std::vector<QColor> faces;
  // at rest, under the mouse and pressed, each painted as the style paints it
  const std::array<QStyle::State, 3> states{
      QStyle::State_Raised, QStyle::State_Raised | QStyle::State_MouseOver, QStyle::State_Sunken};
  for (const QStyle::State state : states) {
    QStyleOptionButton painted = option;
    painted.state = (option.state & ~(QStyle::State_MouseOver | QStyle::State_HasFocus)) | state;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(button->palette().color(QPalette::Window));
    {
      QPainter painter(&image);
      style->drawControl(QStyle::CE_PushButtonBevel, &painted, &painter, button);
    }
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::find(faces.begin(), faces.end(), pixel) == faces.end()) faces.push_back(pixel);
      }
  }
  return faces;
}

void SetReadableTextColor(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  for (const auto& [textRole, backgroundRole] : {std::pair{QPalette::WindowText, QPalette::Window},
                                                 std::pair{QPalette::ButtonText, QPalette::Button},
                                                 std::pair{QPalette::Text, QPalette::Base}})
    palette.setColor(textRole, ReadableTextColor(ToQColor(color), palette.color(backgroundRole)));
  // a button's text is drawn on the face the style paints, which is no plain palette colour
  // (Fusion shades it lighter than the Button colour)
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
    palette.setColor(QPalette::ButtonText,
                     ReadableTextColor(ToQColor(color), PaintedButtonFaces(button)));
  widget->setPalette(palette);
}
