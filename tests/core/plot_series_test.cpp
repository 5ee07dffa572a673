// The plot's summary of each series against a plain scan of the same samples: the range, the first
// and the last value of runs that start and end on and beside block edges, in series that began
// in the middle of a block, have gaps, and lost their oldest samples; and the pixel columns of a
// store drawn from it against the columns summed sample by sample.
#include "core/plot_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "core/plot_store.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct SeriesCase {
  const char* name;
  std::uint64_t firstRow;  // the series' first sample number
  std::uint64_t count;     // samples appended
  std::uint64_t cap;       // kept at most (the oldest dropped as each new one comes); 0: all
  bool (*gap)(std::uint64_t row);
};

void PrintTo(const SeriesCase& c, std::ostream* out) { *out << c.name; }

bool NoGap(std::uint64_t) { return false; }
bool Gaps(std::uint64_t row) {  // short gaps everywhere, and a long one over whole blocks
  return (row / 7) % 3 == 0 || (row >= 2000 && row < 7000);
}
bool Sparse(std::uint64_t row) { return row % 5000 != 17; }  // a value now and then
bool AllGaps(std::uint64_t) { return true; }

// Every dropped sample lies far above and below the kept ones, so a summed block that still
// counts one of them shows at once.
double ValueOf(std::uint64_t row, std::uint64_t firstKept) {
  const double value =
      std::sin(static_cast<double>(row) * 0.37) * 100 + static_cast<double>(row % 1013) * 0.01;
  return row < firstKept ? (row % 2 == 0 ? 1e9 : -1e9) : value;
}

const SeriesCase kSeriesCases[] = {
    {"DenseFromZero", 0, 5000, 0, NoGap},
    {"BeganMidBlock", 45, 3000, 0, NoGap},
    {"WithGaps", 0, 40000, 0, Gaps},
    {"SparseValues", 3, 40000, 0, Sparse},
    {"NoValueAtAll", 0, 2000, 0, AllGaps},
    {"OldestDroppedPastABlockOf32768", 10, 70000, 37000, Gaps},
    {"AMillionKeptOfMore", 0, 1'100'000, 1'000'000, NoGap},
};

class PlotSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(PlotSeriesTest, SummaryAgreesWithAScan) {
  const SeriesCase& c = GetParam();
  const std::uint64_t end = c.firstRow + c.count;
  const std::uint64_t firstKept = c.cap == 0 ? c.firstRow : std::max(c.firstRow, end - c.cap);
  PlotSeries series(c.firstRow);
  for (std::uint64_t row = c.firstRow; row < end; ++row) {
    series.Append(c.gap(row) ? kNone : ValueOf(row, firstKept));
    if (c.cap != 0 && series.EndRow() - series.FirstRow() > c.cap) series.DropFront();
  }
  ASSERT_EQ(series.FirstRow(), firstKept);
  ASSERT_EQ(series.EndRow(), end);

  // the ends, block edges of every size near them and in the middle, either side of each, and a
  // few anywhere
  std::set<std::uint64_t> points{0, firstKept, end, end + 40};
  for (std::uint64_t span = PlotSeries::kFanOut; span <= (std::uint64_t{1} << 20);
       span *= PlotSeries::kFanOut)
    for (const std::uint64_t near : {firstKept, (firstKept + end) / 2, end}) {
      points.insert(near / span * span);
      points.insert((near / span + 1) * span);
    }
  std::mt19937_64 random(7);
  for (int i = 0; i < 6; ++i) points.insert(firstKept + random() % (end - firstKept));
  std::set<std::uint64_t> near;
  for (const std::uint64_t point : points)
    for (const std::uint64_t at : {point - 1, point, point + 1})
      if (point > 0 && at + 1 >= firstKept && at <= end + 40) near.insert(at);
  near.insert(0);
  const std::vector<std::uint64_t> edges(near.begin(), near.end());

  // each stretch between two neighbouring edges scanned once; a run of stretches is what a scan
  // of the samples from the first to the last would give
  struct Scan {
    PlotRange range;
    std::uint64_t first = 0, last = 0;  // the first and last row with a value; first == last + 1
                                        // when none
  };
  std::vector<Scan> stretches(edges.size() - 1);
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    Scan& scan = stretches[i];
    scan.first = 1;
    for (std::uint64_t row = std::max(edges[i], firstKept); row < std::min(edges[i + 1], end);
         ++row) {
      if (c.gap(row)) continue;
      scan.range.Extend(ValueOf(row, firstKept));
      if (scan.first > scan.last) scan.first = row;
      scan.last = row;
    }
  }
  for (std::size_t from = 0; from < edges.size(); ++from)
    for (std::size_t to = from; to < edges.size(); ++to) {
      const std::uint64_t begin = edges[from];
      const std::uint64_t stop = edges[to];
      PlotRange expected;
      std::uint64_t first = stop;
      std::uint64_t last = stop;
      for (std::size_t i = from; i < to; ++i) {
        const Scan& scan = stretches[i];
        if (scan.first > scan.last) continue;
        expected.Extend(scan.range);
        if (first == stop) first = scan.first;
        last = scan.last;
      }
      const PlotRange got = series.MinMax(begin, stop);
      ASSERT_EQ(got.Any(), expected.Any()) << begin << ".." << stop;
      if (expected.Any()) {
        ASSERT_EQ(got.min, expected.min) << begin << ".." << stop;
        ASSERT_EQ(got.max, expected.max) << begin << ".." << stop;
      }
      ASSERT_EQ(series.FirstWithValue(begin, stop), first) << begin << ".." << stop;
      ASSERT_EQ(series.LastWithValue(begin, stop), last) << begin << ".." << stop;
    }
}

INSTANTIATE_TEST_SUITE_P(Series, PlotSeriesTest, ::testing::ValuesIn(kSeriesCases),
                         [](const auto& row) { return std::string(row.param.name); });

// What Columns gives, summed sample by sample: each row to the column its x falls in.
std::vector<PlotColumn> ScannedColumns(const PlotStore& store, std::size_t series, PlotAxis axis,
                                       double left, double right, int columns) {
  std::vector<PlotColumn> out(static_cast<std::size_t>(columns) + 2);
  const double scale = columns / (right - left);
  for (std::uint64_t row = store.FirstRow(); row < store.EndRow(); ++row) {
    const double value = store.Value(series, row);
    if (std::isnan(value)) continue;
    const double x = store.X(axis, row);
    if (row < store.RowAtOrAfter(axis, left)) {  // before: the last one counts
      out.front() = {value, value, value, value, true, x};
      continue;
    }
    if (row >= store.RowAtOrAfter(axis, right)) {
      if (!out.back().any) out.back() = {value, value, value, value, true, x};
      continue;
    }
    PlotColumn& column = out[static_cast<std::size_t>(
                                 std::clamp(static_cast<int>((x - left) * scale), 0, columns - 1)) +
                             1];
    if (!column.any) {
      column = {value, value, value, value, true, 0};
      continue;
    }
    column.min = std::min(column.min, value);
    column.max = std::max(column.max, value);
    column.last = value;
  }
  return out;
}

TEST(PlotStoreColumns, AgreeWithASampleBySampleSum) {
  // 60,000 rows kept of 100,000, at uneven times; series a always, b with gaps, c only late
  PlotStore store(60000);
  std::mt19937_64 random(11);
  double seconds = 5;
  for (int row = 0; row < 100000; ++row) {
    seconds += static_cast<double>(random() % 1000) * 1e-5;
    std::vector<PlotValue> values{{"a", std::sin(row * 0.01) * 50 + static_cast<double>(row % 97)}};
    if (Gaps(static_cast<std::uint64_t>(row))) values.push_back({"b", row * 0.5});
    if (row > 80000 && row % 3 == 0) values.push_back({"c", -row * 1.0});
    store.Add(values, seconds);
  }
  ASSERT_TRUE(store.Dropped());
  const double first = store.Time(store.FirstRow());
  const double last = store.Time(store.EndRow() - 1);
  struct View {
    PlotAxis axis;
    double left, right;
    int columns;
  };
  const View views[] = {
      {PlotAxis::Time, first, last + 1e-3, 1200},                            // all, zoomed out
      {PlotAxis::Time, first - 100, last + 100, 333},                        // beyond both ends
      {PlotAxis::Time, (first + last) / 2, (first + last) / 2 + 0.05, 800},  // zoomed in
      {PlotAxis::Sample, 40000, 100000, 1200},
      {PlotAxis::Sample, 70000.5, 70100.5, 1000},  // fewer rows than columns
      {PlotAxis::Sample, 85000, 86000, 7},
      {PlotAxis::Sample, 0, 30000, 100},  // all dropped: edges only
  };
  std::vector<PlotColumn> got;
  for (const View& view : views)
    for (std::size_t series = 0; series < store.SeriesCount(); ++series) {
      store.Columns(series, view.axis, view.left, view.right, view.columns, got);
      const std::vector<PlotColumn> expected =
          ScannedColumns(store, series, view.axis, view.left, view.right, view.columns);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t c = 0; c < got.size(); ++c) {
        const PlotColumn& g = got[c];
        const PlotColumn& e = expected[c];
        ASSERT_EQ(g.any, e.any) << "series " << series << " column " << c << " of view from "
                                << view.left;
        if (!e.any) continue;
        EXPECT_EQ(g.min, e.min) << series << " " << c;
        EXPECT_EQ(g.max, e.max) << series << " " << c;
        EXPECT_EQ(g.first, e.first) << series << " " << c;
        EXPECT_EQ(g.last, e.last) << series << " " << c;
        if (c == 0 || c + 1 == got.size()) {
          EXPECT_EQ(g.x, e.x) << series << " " << c;
        }
      }
    }
}

}  // namespace
