// The plot's y range and grid: finite, holding every value, for any finite values.
#include "core/plot_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

struct ScaleCase {
  const char* name;
  double low, high;  // the values in view
  double inside;     // one more value among them (a small series beside large ones)
};

// A failing row is named with its values.
void PrintTo(const ScaleCase& row, std::ostream* out) {
  *out << row.name << ": " << row.low << " to " << row.high << ", " << row.inside << " among them";
}

class PlotScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The range is finite and holds the values (with a margin where the doubles have room for one);
// each value, the small ones beside the largest too, has a finite place in it, in order; the grid
// has lines, all within it.
TEST_P(PlotScaleTest, HoldsEveryValueAtAFinitePlace) {
  const ScaleCase& c = GetParam();
  const PlotScale range = FitPlotScale(c.low, c.high);
  ASSERT_TRUE(std::isfinite(range.low) && std::isfinite(range.high))
      << range.low << " " << range.high;
  EXPECT_LT(range.low, range.high);
  EXPECT_LE(range.low, c.low);
  EXPECT_GE(range.high, c.high);
  const double low = range.Fraction(c.low);
  const double inside = range.Fraction(c.inside);
  const double high = range.Fraction(c.high);
  for (const double place : {low, inside, high}) {
    EXPECT_TRUE(std::isfinite(place)) << place;
    EXPECT_GE(place, 0);
    EXPECT_LE(place, 1);
  }
  EXPECT_LE(low, inside);
  EXPECT_LE(inside, high);

  // about as many lines as asked for, a step apart from edge to edge: none missing at either end
  for (const int most : {2, 8}) {
    const PlotTicks ticks = MakePlotTicks(range.low, range.high, most);
    EXPECT_TRUE(std::isfinite(ticks.step) && ticks.step > 0) << most << ": " << ticks.step;
    ASSERT_FALSE(ticks.values.empty()) << most;
    EXPECT_LE(ticks.values.size(), static_cast<std::size_t>(2 * most + 1)) << most;
    EXPECT_GE(ticks.values.front(), range.low) << most;
    EXPECT_LE(ticks.values.back(), range.high) << most;
    EXPECT_LT(ticks.values.front() - ticks.step, range.low) << most;
    EXPECT_GT(ticks.values.back() + ticks.step, range.high) << most;
  }
}

const ScaleCase kScales[] = {
    {"SmallValues", 1, 2, 1.5},
    {"OneValue", 5, 5, 5},
    {"Zero", 0, 0, 0},
    {"LargestBesideSmall", 1, 1.79e308, 2},
    {"LowestBesideSmall", -1.79e308, 1, 0.5},
    {"BothEndsBesideSmall", -1.79e308, 1.79e308, 1},
    {"TheLargestDoubles", -kLargest, kLargest, 0},
    {"LargestAlone", kLargest, kLargest, kLargest},
    {"LowestAlone", -kLargest, -kLargest, -kLargest},
    {"Tiny", 1e-300, 3e-300, 2e-300},
    {"Subnormal", 5e-324, 5e-324, 5e-324},
    {"LargeAndClose", 1e300, 1e300 * (1 + 1e-15), 1e300},
};

INSTANTIATE_TEST_SUITE_P(Values, PlotScaleTest, ::testing::ValuesIn(kScales),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
