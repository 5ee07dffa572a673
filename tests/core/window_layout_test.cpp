/*
 * Checks how the main window's controls are placed for a requested width and height and a given
 * button width. The size is first raised to the minimum, then a split derived from the width sets
 * where the receive window gives way to the transmit window. The button and the indicator follow
 * from the transmit window's left edge, so one wrong split shows up in several expectations.
 */
#include "core/window_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The designed main window: text windows start 197 down and keep 55 below them; the receive
// window sits 8 from the left, the transmit window 16 right of it and 16 from the right edge.
constexpr int kDesignedButtonWidth = 137;
// The 197 above the text windows plus the 55 below them.
constexpr int kTextWindowHeightLoss = 252;
constexpr int kReceiveLeft = 8;
// Added to the split, not to the receive window's right edge. That edge is at split + 8, so at
// split 612 the windows are 620 to 628, 8 apart.
constexpr int kWindowGap = 16;
constexpr int kRightMargin = 16;
constexpr int kIndicatorGap = 8;
constexpr int kDesignedTextWindowHeight = 244;

struct LayoutCase {
  const char* name;
  int width, height, buttonWidth;
  int expectedWidth, expectedHeight, expectedSplit;
};

class ComputeWindowLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ComputeWindowLayoutTest, PlacesTheControls) {
  const LayoutCase& c = GetParam();
  const WindowLayout l = ComputeWindowLayout(c.width, c.height, c.buttonWidth);
  EXPECT_EQ(l.width, c.expectedWidth);
  EXPECT_EQ(l.height, c.expectedHeight);
  EXPECT_EQ(l.split, c.expectedSplit);
  EXPECT_EQ(l.receiveLeft, kReceiveLeft);
  EXPECT_EQ(l.receiveWidth, c.expectedSplit);
  EXPECT_EQ(l.receiveHeight, c.expectedHeight - kTextWindowHeightLoss);
  EXPECT_EQ(l.transmitLeft, c.expectedSplit + kWindowGap);
  EXPECT_EQ(l.transmitLeft + l.transmitWidth, c.expectedWidth - kRightMargin);
  EXPECT_EQ(l.transmitHeight, c.expectedHeight - kTextWindowHeightLoss);
  EXPECT_EQ(l.buttonLeft, l.transmitLeft);
  EXPECT_EQ(l.indicatorLeft, l.buttonLeft + c.buttonWidth + kIndicatorGap);
}

// The split is width / 5 * 3 in whole numbers, dividing first: 599 / 5 is 119 and gives 357, where
// multiplying first would give 359. Likewise 1024 gives 204 * 3 = 612. A raised width is used for
// the split too, hence 354 for both 584 and 0.
const LayoutCase kCases[] = {
    {"work_area_1024x738", 1024, 738, kDesignedButtonWidth, 1024, 738, 612},
    {"designed_size_raised_to_minimum_width", 584, 496, kDesignedButtonWidth, kMinWindowWidth, 496,
     354},
    {"low_work_area_raised_to_minimum_height", 640, 452, kDesignedButtonWidth, 640,
     kMinWindowHeight, 384},
    {"division_before_multiplication", 599, 496, kDesignedButtonWidth, 599, 496, 357},
    {"tiny_size", 0, 0, kDesignedButtonWidth, kMinWindowWidth, kMinWindowHeight, 354},
    {"wider_button_moves_indicator", 1024, 738, 200, 1024, 738, 612},
};

INSTANTIATE_TEST_SUITE_P(Sizes, ComputeWindowLayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Literal results guard against a mistake shared by the table's formulas and the code. At 1024 the
// transmit width is 1024 - 16 - 628 = 380 and the indicator is at 628 + 137 + 8 = 773.
TEST(ComputeWindowLayout, DesignedFiguresAt1024x738AndMinimum) {
  const WindowLayout big = ComputeWindowLayout(1024, 738, kDesignedButtonWidth);
  EXPECT_EQ(big.receiveHeight, 486);
  EXPECT_EQ(big.transmitLeft, 628);
  EXPECT_EQ(big.transmitWidth, 380);
  EXPECT_EQ(big.indicatorLeft, 773);

  const WindowLayout small = ComputeWindowLayout(584, 496, kDesignedButtonWidth);
  EXPECT_EQ(small.receiveHeight, kDesignedTextWindowHeight);
  EXPECT_EQ(small.transmitLeft, 370);
  EXPECT_EQ(small.transmitWidth, 208);
  EXPECT_EQ(small.indicatorLeft, 515);
}

}  // namespace
