/*
 * Checks integer scaling, the conversion between a font's point size and its pixel height at a
 * given screen resolution, and the limits on its face name. Two tables drive the parameterised
 * tests: one calls MulDiv directly, the other sets a TFont's height or size and reads the other
 * one. The size rows expect the same rounding as the MulDiv rows.
 */
#include "core/tfont.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct MulDivCase {
  // Ends up in the test's name, so it must be unique in its table and hold only letters, digits
  // and underscores.
  const char* name;
  int a, b, c;
  int result;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZero) {
  const MulDivCase& m = GetParam();
  EXPECT_EQ(MulDiv(m.a, m.b, m.c), m.result);
}

// -14 * 72 / 96 is -10.5 and gives -11. INT_MAX squared needs a 64-bit product. A zero divisor and
// a result that does not fit, such as INT_MIN * -1, both give -1, which a caller cannot tell from
// a true -1.
const MulDivCase kMulDivCases[] = {
    {"exact", -16, 72, 96, -12},
    {"negative_half_rounds_down", -14, 72, 96, -11},
    {"positive_half_rounds_up", 14, 72, 96, 11},
    {"above_half", 11, 96, 72, 15},
    {"below_half", 13, 72, 96, 10},
    {"negative_divisor_half", 5, 1, -2, -3},
    {"both_negative_half", -5, 1, -2, 3},
    {"product_beyond_32_bits", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {"smallest_result", INT_MIN, 1, 1, INT_MIN},
    {"smallest_squared_over_smallest", INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    {"result_too_large", INT_MIN, -1, 1, -1},
    {"division_by_zero", 1, 1, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Operands, MulDivTest, ::testing::ValuesIn(kMulDivCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Size and Height at a given screen, both ways.
struct SizeCase {
  const char* name;
  int dpi;
  int height;
  int size;
  bool fromSize;  // true: SetSize(size) must give height; false: Height gives size
};

class FontSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FontSizeTest, FollowsTheScreen) {
  const SizeCase& c = GetParam();
  TFont font;
  if (c.fromSize) {
    font.SetSize(c.size, c.dpi);
    EXPECT_EQ(font.Height, c.height);
  } else {
    font.Height = c.height;
    EXPECT_EQ(font.Size(c.dpi), c.size);
  }
}

// Height -14 at 96 is 10.5 points and reads 11, but size 11 is 14.67 pixels and gives -15, so
// going through the size can change the height.
const SizeCase kSizeCases[] = {
    {"h16_reads_12_at_96", 96, -16, 12, false},
    {"h11_reads_8_at_96", 96, -11, 8, false},
    {"h13_reads_10_at_96", 96, -13, 10, false},
    {"h14_reads_11_at_96", 96, -14, 11, false},
    {"s11_gives_h15_at_96", 96, -15, 11, true},
    {"s12_gives_h16_at_96", 96, -16, 12, true},
    {"s12_gives_h20_at_120", 120, -20, 12, true},
    {"h20_reads_12_at_120", 120, -20, 12, false},
    {"cell_height_reads_negative_size", 96, 16, -12, false},
    {"negative_size_gives_cell_height", 96, 16, -12, true},
    {"smallest_height_wraps_at_72", 72, INT_MIN, INT_MIN, false},
};

INSTANTIATE_TEST_SUITE_P(Screens, FontSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TFont, NameKeepsFaceWhenEmptyAndCutsLongNames) {
  TFont font;
  font.SetName("Arial");
  EXPECT_EQ(font.Name(), "Arial");
  font.SetName("");
  EXPECT_EQ(font.Name(), "Arial");
  const std::string name31(31, 'n');
  font.SetName(name31);
  EXPECT_EQ(font.Name(), name31);
  // Of these 40 characters the first 31 stay.
  font.SetName(name31 + "123456789");
  EXPECT_EQ(font.Name(), name31);
}

}  // namespace
