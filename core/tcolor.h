#pragma once
// Colours as the program stores them: RGB as 0x00BBGGRR, or a system colour with the top bit set
// and the system colour's index in the low byte. Pure values; platform/ui/qt_colors.h maps them to
// Qt.
#include <cstdint>

using TColor = std::int32_t;

constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}
constexpr TColor RgbColor(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr bool IsSystemColor(TColor c) { return c < 0; }

constexpr TColor clBlack = RgbColor(0, 0, 0);
constexpr TColor clBlue = RgbColor(0, 0, 255);
constexpr TColor clGreen = RgbColor(0, 128, 0);
constexpr TColor clNavy = RgbColor(0, 0, 128);
constexpr TColor clTeal = RgbColor(0, 128, 128);
constexpr TColor clRed = RgbColor(255, 0, 0);
constexpr TColor clWhite = RgbColor(255, 255, 255);
constexpr TColor clAqua = RgbColor(0, 255, 255);

constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clBtnFace = SystemColor(15);

static_assert(clWindowText == static_cast<TColor>(0x80000008u));
