#pragma once
// One series of the plot: a value or none (NaN) for each sample number from the one it began at,
// with a summary of their minimum and maximum in blocks of 32 samples, blocks of 32 such blocks
// and so on up, so that the range of any run of samples, however long, costs a few dozen steps.
//
// Does: takes values at the end and drops them at the front, the summary following both (a block
// is summed once it is whole; a block that lost samples at the front is never read again); gives
// the minimum and maximum over [begin, end), and the first and the last sample there with a value.
// Does not: know times, names or pixels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

// The minimum and maximum of some values; none yet while min > max.
struct PlotRange {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  [[nodiscard]] bool Any() const { return min <= max; }
  void Extend(double value) {  // a NaN is no value and changes nothing
    if (value < min) min = value;
    if (value > max) max = value;
  }
  void Extend(const PlotRange& other) {
    if (other.min < min) min = other.min;
    if (other.max > max) max = other.max;
  }
};

class PlotSeries {
public:
  static constexpr std::uint64_t kFanOut = 32;  // samples in a block, blocks in the next one up
  static constexpr std::size_t kLevels = 4;     // blocks of 32, 1024, 32768 and 1048576 samples

  // An empty series whose first sample will have the number firstRow.
  explicit PlotSeries(std::uint64_t firstRow = 0);

  void Append(double value);  // the next sample; NaN where it has no value
  void DropFront();           // the oldest sample goes (none: nothing happens)

  [[nodiscard]] std::uint64_t FirstRow() const { return firstRow_; }
  [[nodiscard]] std::uint64_t EndRow() const { return firstRow_ + values_.size(); }
  [[nodiscard]] bool Empty() const { return values_.empty(); }
  // NaN where the sample has no value or is not kept.
  [[nodiscard]] double Value(std::uint64_t row) const {
    return row < firstRow_ || row >= EndRow() ? std::numeric_limits<double>::quiet_NaN()
                                              : values_[row - firstRow_];
  }

  // Over the kept samples of [begin, end):
  [[nodiscard]] PlotRange MinMax(std::uint64_t begin, std::uint64_t end) const;
  // the first and the last sample with a value; end when there is none
  [[nodiscard]] std::uint64_t FirstWithValue(std::uint64_t begin, std::uint64_t end) const;
  [[nodiscard]] std::uint64_t LastWithValue(std::uint64_t begin, std::uint64_t end) const;

private:
  struct Level {
    std::uint64_t span = 0;        // samples in one of its blocks
    std::uint64_t firstBlock = 0;  // the number of blocks.front(): block n holds samples
                                   // [n * span, (n + 1) * span)
    std::deque<PlotRange> blocks;  // the whole blocks
    PlotRange open;                // the block being filled
  };
  // The block of `level` that starts at `row` and is summed; nullptr when it is not.
  [[nodiscard]] const PlotRange* Block(std::size_t level, std::uint64_t row) const;
  // The highest level with a summed block that starts at row and ends by end; -1 when none.
  [[nodiscard]] int WholeBlockFrom(std::uint64_t row, std::uint64_t end) const;
  // The highest level with a summed block that ends at row and starts at begin or later.
  [[nodiscard]] int WholeBlockTo(std::uint64_t row, std::uint64_t begin) const;

  std::uint64_t firstRow_;
  std::deque<double> values_;
  std::array<Level, kLevels> levels_;
};
