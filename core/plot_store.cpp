#include "core/plot_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// How far beyond an edge a line is drawn in from: further rows without a value leave it out.
constexpr std::uint64_t kEdgeSearch = 4096;

void Extend(PlotColumn& column, double value) {
  if (!column.any) {
    column = {value, value, value, value, true, column.x};
    return;
  }
  column.min = std::min(column.min, value);
  column.max = std::max(column.max, value);
  column.last = value;
}

}  // namespace

std::size_t PlotStore::RowLimit() const {
  const std::size_t perSeries = valueBudget_ / std::max<std::size_t>(1, series_.size());
  return std::max<std::size_t>(1, std::min(maxRows_, perSeries));
}

void PlotStore::Add(const std::vector<PlotValue>& values, double seconds) {
  if (values.empty()) return;
  rowValues_.assign(series_.size(), kNone);
  for (const PlotValue& value : values) {
    std::size_t index = 0;
    while (index < series_.size() && series_[index].name != value.name) ++index;
    if (index == series_.size()) {
      if (series_.size() == kMaxSeries) {
        skippedSeries_ = true;
        continue;
      }
      series_.push_back({value.name, 0, {}});
      rowValues_.push_back(kNone);
    }
    rowValues_[index] = value.value;
  }
  if (std::isnan(origin_)) origin_ = seconds;
  const std::uint64_t row = EndRow();
  times_.push_back(seconds);
  for (std::size_t index = 0; index < series_.size(); ++index) {
    Series& series = series_[index];
    const double value = rowValues_[index];
    if (series.values.empty()) {
      if (std::isnan(value)) continue;
      series.firstRow = row;
    }
    series.values.push_back(value);
  }
  const std::size_t limit = RowLimit();
  while (times_.size() > limit) {
    times_.pop_front();
    ++firstRow_;
    for (Series& series : series_) {
      if (series.values.empty() || series.firstRow >= firstRow_) continue;
      series.values.pop_front();
      ++series.firstRow;
    }
  }
}

void PlotStore::Clear() {
  const std::size_t maxRows = maxRows_;
  const std::size_t budget = valueBudget_;
  *this = PlotStore(maxRows, budget);
}

double PlotStore::Value(std::size_t series, std::uint64_t row) const {
  const Series& s = series_[series];
  if (row < s.firstRow || row - s.firstRow >= s.values.size()) return kNone;
  return s.values[row - s.firstRow];
}

double PlotStore::LastValue(std::size_t series) const {
  const std::deque<double>& values = series_[series].values;
  for (auto value = values.rbegin(); value != values.rend(); ++value)
    if (!std::isnan(*value)) return *value;
  return kNone;
}

std::uint64_t PlotStore::RowAtOrAfter(PlotAxis axis, double x) const {
  if (axis == PlotAxis::Sample) {
    if (!(x > static_cast<double>(firstRow_))) return firstRow_;
    const double end = static_cast<double>(EndRow());
    return x >= end ? EndRow() : static_cast<std::uint64_t>(std::ceil(x));
  }
  const auto found = std::lower_bound(times_.begin(), times_.end(), x + origin_);
  return firstRow_ + static_cast<std::uint64_t>(found - times_.begin());
}

void PlotStore::Columns(std::size_t series, PlotAxis axis, double left, double right, int columns,
                        std::vector<PlotColumn>& out) const {
  out.assign(static_cast<std::size_t>(std::max(columns, 0)) + 2, PlotColumn{});
  if (columns <= 0 || !(right > left) || series >= series_.size()) return;
  const Series& s = series_[series];
  if (s.values.empty()) return;
  const std::uint64_t seriesEnd = s.firstRow + s.values.size();
  const std::uint64_t begin = std::max(RowAtOrAfter(axis, left), s.firstRow);
  const std::uint64_t end = std::min(RowAtOrAfter(axis, right), seriesEnd);
  const double scale = columns / (right - left);
  if (begin < end) {
    auto value = s.values.begin() + static_cast<std::ptrdiff_t>(begin - s.firstRow);
    auto time = times_.begin() + static_cast<std::ptrdiff_t>(begin - firstRow_);
    for (std::uint64_t row = begin; row < end; ++row, ++value, ++time) {
      if (std::isnan(*value)) continue;
      const double x = axis == PlotAxis::Time ? *time - origin_ : static_cast<double>(row);
      const auto column = std::clamp(static_cast<int>((x - left) * scale), 0, columns - 1);
      Extend(out[static_cast<std::size_t>(column) + 1], *value);
    }
  }
  // the nearest values beyond the edges, for the line in from them
  for (std::uint64_t row = std::min(begin, seriesEnd), steps = 0;
       row > s.firstRow && steps < kEdgeSearch; ++steps) {
    const double value = s.values[--row - s.firstRow];
    if (!std::isnan(value)) {
      Extend(out.front(), value);
      out.front().x = X(axis, row);
      break;
    }
  }
  for (std::uint64_t row = std::max(end, s.firstRow), steps = 0;
       row < seriesEnd && steps < kEdgeSearch; ++row, ++steps) {
    const double value = s.values[row - s.firstRow];
    if (!std::isnan(value)) {
      Extend(out.back(), value);
      out.back().x = X(axis, row);
      break;
    }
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
