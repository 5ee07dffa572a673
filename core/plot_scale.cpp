#include "core/plot_scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

// high - low, or, where that is beyond the doubles, the same span taken over halves and scaled
// back, which stays finite for any width given in halves.
double Width(double low, double high, double share) {
  const double width = high - low;
  if (std::isfinite(width)) return width * share;
  return (high / 2 - low / 2) * (share * 2);
}

}  // namespace

PlotScale FitPlotScale(double low, double high) {
  double margin = 0;
  if (high / 2 - low / 2 < 0.5e-12 * std::max(1.0, std::abs(high))) {
    margin = std::max(std::abs(high) * 0.05, 0.5);
  } else {
    margin = Width(low, high, 0.05);
  }
  // past the largest double a side stops there: a range of ±infinity would place nothing
  return {std::max(low - margin, -kLargest), std::min(high + margin, kLargest)};
}

PlotTicks MakePlotTicks(double low, double high, int most) {
  PlotTicks ticks;
  const double raw = Width(low, high, 1.0 / std::max(most, 1));
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  ticks.step = 10 * power;
  for (const double factor : {5.0, 2.0, 1.0})
    if (factor * power >= raw) ticks.step = factor * power;
  // over the widest ranges the step that fits would be past the doubles: a few more lines instead
  if (!std::isfinite(ticks.step)) ticks.step = power;
  if (!(ticks.step > 0) || !std::isfinite(ticks.step)) return ticks;
  // counted from the first, never summed: a step too small to move a value cannot hold the loop;
  // an offset past the doubles is taken over halves
  const double first = std::ceil(low / ticks.step) * ticks.step;
  for (int i = 0; i <= 4 * std::max(most, 1) + 4; ++i) {
    const double offset = i * ticks.step;
    const double value =
        std::isfinite(offset) ? first + offset : (first / 2 + i * (ticks.step / 2)) * 2;
    if (!(value <= high)) break;
    ticks.values.push_back(value);
  }
  return ticks;
}
