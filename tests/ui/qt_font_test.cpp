// TFont and TColor as Qt shows them.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>
#include <cstdlib>
#include <limits>

#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"

namespace {

// Checks how TFont and TColor values come out as QFont and QColor. MakeFont builds the inputs,
// ToQFont converts them, and the table test compares both what the QFont asks for and what Qt
// resolves it to. Colour rows compare ToQColor with fixed RGB values or with roles read from the
// application palette, and a grid of colours goes back through FromQColor. The font substitutions
// are installed once, before the first table row runs.
TFont MakeFont(const std::string& name, int height, TFontStyles style = 0,
               TFontPitch pitch = fpDefault) {
  TFont font;
  font.SetName(name);
  font.Height = height;
  font.Style = style;
  font.Pitch = pitch;
  return font;
}

struct FontCase {
  const char* label;
  TFont font;
  int pixelSize;         // what the QFont asks for; 0: not checked
  int cellHeight;        // ascent plus descent as laid out; 0: not checked
  const char* resolved;  // the installed family that shows it
};

class ToQFontTest : public ::testing::TestWithParam<FontCase> {
protected:
  // The rows for "MS Sans Serif" and "Courier New" expect Liberation families, which depends on
  // this having run before any font is resolved.
  static void SetUpTestSuite() { InstallFontSubstitutions(); }
};

TEST_P(ToQFontTest, AsksForTheFaceSizeAndStyle) {
  const FontCase& row = GetParam();
  const QFont font = ToQFont(row.font);
  // QFont keeps the request, while QFontInfo describes the font Qt matched, so a substituted
  // family shows up only here.
  const QFontInfo shown(font);
  EXPECT_EQ(shown.family().toStdString(), row.resolved);
  // Each row fills either pixelSize or cellHeight: a negative height such as -16 asks for 16
  // pixels, a positive one gives the cell instead.
  if (row.pixelSize != 0) {
    EXPECT_EQ(font.pixelSize(), row.pixelSize);
  }
  if (row.cellHeight != 0) {
    const QFontMetrics metrics(font);
    // One pixel of tolerance allows for rounding: a height of 20 passes with 19 to 21.
    EXPECT_NEAR(metrics.ascent() + metrics.descent(), row.cellHeight, 1);
    EXPECT_LT(font.pixelSize(), row.cellHeight);  // the cell includes the internal leading
  }
  EXPECT_EQ(font.bold(), (row.font.Style & fsBold) != 0);
  EXPECT_EQ(font.italic(), (row.font.Style & fsItalic) != 0);
  // Italic is also checked on the matched font, so a family without an italic face would fail
  // here.
  EXPECT_EQ(shown.italic(), (row.font.Style & fsItalic) != 0);
  EXPECT_EQ(font.underline(), (row.font.Style & fsUnderline) != 0);
  EXPECT_EQ(font.strikeOut(), (row.font.Style & fsStrikeOut) != 0);
  // fpDefault and fpVariable both have to leave the fixed-pitch flag off.
  EXPECT_EQ(font.fixedPitch(), row.font.Pitch == fpFixed);
  if (row.font.Pitch == fpFixed) {
    EXPECT_EQ(font.styleHint(), QFont::Monospace);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToQFontTest,
    ::testing::Values(
        FontCase{"ReceiveStartFont", MakeFont("MS Sans Serif", -16, fsBold | fsItalic), 16, 0,
                 "Liberation Sans"},
        FontCase{"MainWindowFont", MakeFont("MS Sans Serif", -11), 11, 0, "Liberation Sans"},
        FontCase{"SubstituteNamedInOtherCase", MakeFont("ms sans serif", -13), 13, 0,
                 "Liberation Sans"},
        FontCase{"InstalledFaceAsItIs",
                 MakeFont("Liberation Serif", -19, fsUnderline | fsStrikeOut), 19, 0,
                 "Liberation Serif"},
        FontCase{"CourierNewSubstituted", MakeFont("Courier New", -13, 0, fpFixed), 13, 0,
                 "Liberation Mono"},
        FontCase{"VariablePitch", MakeFont("Liberation Serif", -12, fsBold, fpVariable), 12, 0,
                 "Liberation Serif"},
        FontCase{"PositiveHeightIsTheCell", MakeFont("Liberation Sans", 20), 0, 20,
                 "Liberation Sans"},
        FontCase{"SmallCell", MakeFont("MS Sans Serif", 13, fsBold), 0, 13, "Liberation Sans"},
        FontCase{"LargeCell", MakeFont("Liberation Serif", 41, fsItalic), 0, 41,
                 "Liberation Serif"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ToQFont, HeightZeroKeepsTheDefaultSize) {
  const QFont font = ToQFont(MakeFont("Liberation Sans", 0));
  // QFont reports -1 when its size is not set in pixels, so this shows that no pixel size was
  // applied.
  EXPECT_EQ(font.pixelSize(), -1);
  EXPECT_EQ(font.pointSizeF(), QFont().pointSizeF());
}

// A setup file may hold any 32-bit height.
TEST(ToQFont, ExtremeHeightsGiveAValidSize) {
  // The smallest int has no positive counterpart in an int, so its magnitude is expected to be
  // held at the largest one.
  EXPECT_EQ(ToQFont(MakeFont("Liberation Sans", std::numeric_limits<int>::min())).pixelSize(),
            std::numeric_limits<int>::max());
  EXPECT_GE(ToQFont(MakeFont("Liberation Sans", std::numeric_limits<int>::max())).pixelSize(), 1);
  // A cell of one pixel leaves no room for a smaller face; the size must still be at least 1, as
  // QFont refuses zero.
  EXPECT_EQ(ToQFont(MakeFont("Liberation Sans", 1)).pixelSize(), 1);
}

struct ColorCase {
  const char* label;
  TColor color;
  QColor expected;
};

class ToQColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ToQColorTest, GivesTheColourShown) {
  EXPECT_EQ(ToQColor(GetParam().color), GetParam().expected)
      << ToQColor(GetParam().color).name().toStdString();
}

// Reads the active colour group, so the expected values follow the running style instead of fixed
// numbers.
QColor Role(QPalette::ColorRole role) {
  return QApplication::palette().color(QPalette::Active, role);
}

// In 0x00336699 the low byte 0x99 is red, 0x66 green and 0x33 blue; a top byte of 0x02 gives the
// same colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToQColorTest,
    ::testing::Values(ColorCase{"Black", clBlack, QColor(0, 0, 0)},
                      ColorCase{"RedIsTheLowByte", clRed, QColor(255, 0, 0)},
                      ColorCase{"Teal", clTeal, QColor(0, 128, 128)},
                      ColorCase{"ByteOrderBlueGreenRed", TColor{0x00336699},
                                QColor(0x99, 0x66, 0x33)},
                      ColorCase{"PaletteByteIgnored", TColor{0x02336699}, QColor(0x99, 0x66, 0x33)},
                      ColorCase{"WindowText", clWindowText, Role(QPalette::WindowText)},
                      ColorCase{"ButtonFace", clBtnFace, Role(QPalette::Button)},
                      ColorCase{"Window", clWindow, Role(QPalette::Base)},
                      ColorCase{"ActiveCaption", clActiveCaption, Role(QPalette::Highlight)},
                      ColorCase{"MenuBackground", clMenu, Role(QPalette::Window)},
                      ColorCase{"ActiveBorder", clActiveBorder, Role(QPalette::Midlight)},
                      ColorCase{"UnknownSystemColourIsBlack", SystemColor(200), QColor(0, 0, 0)}),
    [](const auto& row) { return std::string(row.param.label); });

// The switch captions are drawn in clMenu and clActiveBorder on navy: they must stay readable.
TEST(ToQColor, CaptionColoursOnNavyAreLight) {
  // Lightness runs from 0 to 255, so 160 lies well above the middle.
  for (const TColor color : {clMenu, clActiveBorder}) EXPECT_GT(ToQColor(color).lightness(), 160);
  EXPECT_LT(ToQColor(clActiveCaption).lightness(), 160);
}

TEST(FromQColor, RoundTripsRgbColours) {
  // Steps of 17 reach both 0 and 255 (15 * 17), giving 16 values per channel and 4096 colours.
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 17) {
      for (int b = 0; b < 256; b += 17) {
        const TColor color = RgbColor(r, g, b);
        ASSERT_EQ(FromQColor(ToQColor(color)), color) << r << " " << g << " " << b;
      }
    }
  }
}

}  // namespace
