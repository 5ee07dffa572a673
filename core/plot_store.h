#pragma once
// The plot's samples: one row per line that gave values, its arrival time and a value or none
// for each series, the series in the order they first appeared.
//
// Does: keeps the newest rows up to a limit (1 million by default, fewer when many series share
// the value budget) and drops the oldest beyond it, saying so (Dropped); sums the rows shown in
// each pixel column to their minimum, maximum, first and last value from each series' summary of
// blocks (core/plot_series.h), so that a picture of a million samples costs a few dozen steps a
// column; writes the rows as CSV.
// Does not: keep more than kMaxSeries series (the values of further names are skipped, and
// SkippedSeries says so), or know anything of windows.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/plot_lines.h"
#include "core/plot_series.h"

enum class PlotAxis { Time, Sample };

// What the samples of one series in one pixel column come to.
struct PlotColumn {
  double min = 0, max = 0, first = 0, last = 0;
  bool any = false;
  double x = 0;  // beyond an edge: where the nearest value lies on the axis
};

class PlotStore {
public:
  static constexpr std::size_t kMaxSeries = 64;
  static constexpr std::size_t kDefaultMaxRows = 1'000'000;
  static constexpr std::size_t kDefaultValueBudget = 16'000'000;  // 128 MB of values

  explicit PlotStore(std::size_t maxRows = kDefaultMaxRows,
                     std::size_t valueBudget = kDefaultValueBudget)
      : maxRows_(maxRows), valueBudget_(valueBudget) {}

  // One line's values as a row that arrived at `seconds` (any clock that does not go back); no
  // row when there are none.
  void Add(const std::vector<PlotValue>& values, double seconds);
  void Clear();

  [[nodiscard]] std::size_t SeriesCount() const { return series_.size(); }
  [[nodiscard]] const std::string& SeriesName(std::size_t series) const {
    return series_[series].name;
  }
  // The last value the series had, NaN when it has none kept.
  [[nodiscard]] double LastValue(std::size_t series) const;
  [[nodiscard]] bool SkippedSeries() const { return skippedSeries_; }

  [[nodiscard]] std::size_t RowCount() const { return times_.size(); }
  [[nodiscard]] std::uint64_t FirstRow() const { return firstRow_; }  // its sample number
  [[nodiscard]] std::uint64_t EndRow() const { return firstRow_ + times_.size(); }
  [[nodiscard]] bool Dropped() const { return firstRow_ > 0; }
  // The arrival time of the first row ever added, on the clock Add was given; NaN before.
  [[nodiscard]] double Origin() const { return origin_; }
  // Seconds since the first row ever added.
  [[nodiscard]] double Time(std::uint64_t row) const { return times_[row - firstRow_] - origin_; }
  // NaN where the row has no value of the series.
  [[nodiscard]] double Value(std::size_t series, std::uint64_t row) const;
  // A row's place on the axis: its time, or its sample number.
  [[nodiscard]] double X(PlotAxis axis, std::uint64_t row) const {
    return axis == PlotAxis::Time ? Time(row) : static_cast<double>(row);
  }
  // The first kept row whose x is at least x (EndRow() when none).
  [[nodiscard]] std::uint64_t RowAtOrAfter(PlotAxis axis, double x) const;

  // Each pixel column of [left, right) over `columns` columns: what the series' rows there come
  // to. Also the columns just outside on either side (index 0 and columns + 1), so that a line
  // can be drawn in from the nearest rows beyond the edges.
  void Columns(std::size_t series, PlotAxis axis, double left, double right, int columns,
               std::vector<PlotColumn>& out) const;

  // "time_s,<names>" and one line per row: seconds, then each value or nothing; in pieces.
  void WriteCsv(const std::function<void(std::string_view)>& write) const;

private:
  struct Series {
    std::string name;
    PlotSeries values;  // from the row the series first had a value in
  };
  [[nodiscard]] std::size_t RowLimit() const;

  std::size_t maxRows_;
  std::size_t valueBudget_;
  std::deque<double> times_;
  std::uint64_t firstRow_ = 0;
  double origin_ = std::numeric_limits<double>::quiet_NaN();
  std::vector<Series> series_;
  bool skippedSeries_ = false;
  std::vector<double> rowValues_;  // scratch for Add
};
