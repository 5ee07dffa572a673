#pragma once
// The plot's y arithmetic: the range shown for the values in view, where a value lies in it, and
// the steps of its grid. Finite for any finite values: spans are taken over halves, so that
// -1.79e308 and 1.79e308 side by side (whose difference is no double) still give a range in which
// every value has its place.
#include <vector>

struct PlotScale {
  double low = 0;
  double high = 1;
  // y's place from low (0) to high (1).
  [[nodiscard]] double Fraction(double y) const { return (y / 2 - low / 2) / (high / 2 - low / 2); }
};

// The range shown for values from low to high (finite, low <= high): 5 % of their span more at
// each side; values (nearly) all alike get a band around them, 5 % of their size and at least
// 0.5 each way. The edges stay within the finite doubles.
[[nodiscard]] PlotScale FitPlotScale(double low, double high);

// Grid lines at steps of 1, 2 or 5 times a power of ten, at most about `most` of them over
// [low, high] (a finite range, low < high): the step and the values, ascending.
struct PlotTicks {
  double step = 1;
  std::vector<double> values;
};
[[nodiscard]] PlotTicks MakePlotTicks(double low, double high, int most);
