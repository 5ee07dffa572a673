/*
 * Stores rows of plotted values and answers what a drawing of them needs. Add turns one line into
 * a row holding an entry for every series known by then, so the series stay in step with times_.
 * Rows are numbered from the first ever added, and dropping old ones at the front does not
 * renumber the rest; only Clear starts again at 0. Columns turns a stretch of the axis into row
 * numbers with RowAtOrAfter and then asks the series' summary for each pixel column's range.
 */
#include "core/plot_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
}  // namespace

std::size_t PlotStore::RowLimit() const {
  // With the default limits, 64 series leave 16,000,000 / 64 = 250,000 rows each; up to 16 series
  // the full million fits. The 1 avoids dividing by zero before any series exists.
  const std::size_t perSeries = valueBudget_ / std::max<std::size_t>(1, series_.size());
  return std::max<std::size_t>(1, std::min(maxRows_, perSeries));
}

void PlotStore::Add(const std::vector<PlotValue>& values, double seconds) {
  if (values.empty()) return;
  const std::uint64_t row = EndRow();
  rowValues_.assign(series_.size(), kNone);
  for (const PlotValue& value : values) {
    std::size_t index = 0;
    while (index < series_.size() && series_[index].name != value.name) ++index;
    if (index == series_.size()) {
      if (series_.size() == kMaxSeries) {
        skippedSeries_ = true;
        continue;
      }
      series_.push_back({value.name, PlotSeries(row)});
      rowValues_.push_back(kNone);
    }
    // A name given twice in one line keeps the later value.
    rowValues_[index] = value.value;
  }
  if (std::isnan(origin_)) origin_ = seconds;
  times_.push_back(seconds);
  for (std::size_t index = 0; index < series_.size(); ++index)
    series_[index].values.Append(rowValues_[index]);
  const std::size_t limit = RowLimit();
  // A loop, because a new series can lower the limit by many rows at once: from 16 to 17 series it
  // falls from 1,000,000 to 941,176.
  while (times_.size() > limit) {
    times_.pop_front();
    ++firstRow_;
    for (Series& series : series_)
      if (series.values.FirstRow() < firstRow_) series.values.DropFront();
  }
}

void PlotStore::Clear() {
  const std::size_t maxRows = maxRows_;
  const std::size_t budget = valueBudget_;
  *this = PlotStore(maxRows, budget);
}

double PlotStore::Value(std::size_t series, std::uint64_t row) const {
  return series_[series].values.Value(row);
}

double PlotStore::LastValue(std::size_t series) const {
  const PlotSeries& values = series_[series].values;
  return values.Value(values.LastWithValue(values.FirstRow(), values.EndRow()));
}

std::uint64_t PlotStore::RowAtOrAfter(PlotAxis axis, double x) const {
  if (axis == PlotAxis::Sample) {
    // Written as a negation so that a NaN x also gives the first row and never reaches the cast
    // below.
    if (!(x > static_cast<double>(firstRow_))) return firstRow_;
    const double end = static_cast<double>(EndRow());
    return x >= end ? EndRow() : static_cast<std::uint64_t>(std::ceil(x));
  }
  // The stored times are on the caller's clock while x counts from the first row, hence the
  // origin; the search needs times that never go back.
  const auto found = std::lower_bound(times_.begin(), times_.end(), x + origin_);
  return firstRow_ + static_cast<std::uint64_t>(found - times_.begin());
}

void PlotStore::Columns(std::size_t series, PlotAxis axis, double left, double right, int columns,
                        std::vector<PlotColumn>& out) const {
  out.assign(static_cast<std::size_t>(std::max(columns, 0)) + 2, PlotColumn{});
  if (columns <= 0 || !(right > left) || series >= series_.size()) return;
  const PlotSeries& s = series_[series].values;
  if (s.Empty()) return;
  const std::uint64_t begin = std::max(RowAtOrAfter(axis, left), s.FirstRow());
  const std::uint64_t end = std::min(RowAtOrAfter(axis, right), s.EndRow());
  const double scale = columns / (right - left);
  const auto columnOf = [&](std::uint64_t row) {
    // Rounding can put a row just short of the right edge at index columns; the clamp keeps it in
    // the last one.
    return std::clamp(static_cast<int>((X(axis, row) - left) * scale), 0, columns - 1);
  };
  // column by column: where the next one starts (searched in steps that double, then halve),
  // then its samples' range from the summary
  for (std::uint64_t row = begin; row < end;) {
    const int column = columnOf(row);
    std::uint64_t inside = row;  // the last row known to be in the column
    std::uint64_t beyond = end;  // a row known to be past it (or end)
    // Rows ascend along the axis, so their columns never decrease. With 1000 rows in the column
    // the probes go to row + 1, + 3, + 7 and so on to + 1023, then nine halvings close the gap
    // from + 511.
    for (std::uint64_t step = 1; inside + step < end; step *= 2) {
      if (columnOf(inside + step) != column) {
        beyond = inside + step;
        break;
      }
      inside += step;
    }
    while (beyond - inside > 1) {
      const std::uint64_t middle = inside + (beyond - inside) / 2;
      (columnOf(middle) == column ? inside : beyond) = middle;
    }
    const PlotRange range = s.MinMax(row, beyond);
    if (range.Any()) {
      PlotColumn& here = out[static_cast<std::size_t>(column) + 1];
      here.any = true;
      here.min = range.min;
      here.max = range.max;
      here.first = s.Value(s.FirstWithValue(row, beyond));
      here.last = s.Value(s.LastWithValue(row, beyond));
    }
    row = beyond;
  }
  // the nearest values beyond the edges, for the line in from them
  const std::uint64_t before = s.LastWithValue(s.FirstRow(), begin);
  if (before < begin) {
    const double value = s.Value(before);
    out.front() = {value, value, value, value, true, X(axis, before)};
  }
  const std::uint64_t after = s.FirstWithValue(end, s.EndRow());
  if (after < s.EndRow()) {
    const double value = s.Value(after);
    out.back() = {value, value, value, value, true, X(axis, after)};
  }
}

void PlotStore::WriteCsv(const std::function<void(std::string_view)>& write) const {
  std::string text = "time_s";
  for (const Series& series : series_) {
    text += ',';
    if (series.name.find('"') == std::string::npos) {
      text += series.name;
    } else {  // quoted, a quote doubled, as CSV readers expect
      text += '"';
      for (const char c : series.name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += '"';
    }
  }
  text += '\n';
  std::array<char, 64> number{};
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  for (std::uint64_t row = firstRow_; row < EndRow(); ++row) {
    const auto time = std::to_chars(number.data(), number.data() + number.size(), Time(row),
                                    std::chars_format::fixed, 6);
    text.append(number.data(), time.ptr);
    for (std::size_t index = 0; index < series_.size(); ++index) {
      text += ',';
      const double value = Value(index, row);
      // The comma is already out, so a missing value leaves an empty cell and later ones stay in
      // their columns.
      if (std::isnan(value)) continue;
      const auto end = std::to_chars(number.data(), number.data() + number.size(), value);
      text.append(number.data(), end.ptr);
    }
    text += '\n';
    if (text.size() >= kPiece) {
      write(text);
      text.clear();
    }
  }
  write(text);
}
