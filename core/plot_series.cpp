/*
 * Keeps a sliding run of samples together with a pyramid of minimum and maximum blocks over it.
 * Append fills the lowest open block and passes each finished one upward, while DropFront removes
 * samples and the blocks that have wholly left. The queries walk the run in the largest summed
 * blocks that fit and read single samples only at the ragged ends or where a value must be
 * pinpointed. Rows are absolute numbers, so firstRow_ is subtracted before indexing.
 */
#include "core/plot_series.h"

#include <algorithm>
#include <cmath>

PlotSeries::PlotSeries(std::uint64_t firstRow) : firstRow_(firstRow) {
  std::uint64_t span = kFanOut;
  for (Level& level : levels_) {
    level.span = span;
    // A series may begin inside a block: from row 40, block 1 of the lowest level covers only 40
    // to 63. It is stored all the same to keep the numbering unbroken, and Block refuses it
    // because its start, 32, lies before firstRow_.
    level.firstBlock = firstRow / span;
    span *= kFanOut;
  }
}

void PlotSeries::Append(double value) {
  const std::uint64_t row = EndRow();
  values_.push_back(value);
  levels_[0].open.Extend(value);
  // each block that this sample fills goes up into the one above it
  for (std::size_t index = 0; index < kLevels; ++index) {
    Level& level = levels_[index];
    // Each span is a multiple of the one below, so a level that is not full ends the climb. Row 31
    // closes a block of 32; row 1023 closes one on both of the lowest levels.
    if ((row + 1) % level.span != 0) break;
    level.blocks.push_back(level.open);
    if (index + 1 < kLevels) levels_[index + 1].open.Extend(level.open);
    level.open = PlotRange{};
  }
}

void PlotSeries::DropFront() {
  if (values_.empty()) return;
  values_.pop_front();
  ++firstRow_;
  for (Level& level : levels_) {
    // A block goes only when its last sample has gone: block 0 of span 32 leaves once firstRow_
    // reaches 32. Until then Block refuses it.
    if (level.blocks.empty() || (level.firstBlock + 1) * level.span > firstRow_) continue;
    level.blocks.pop_front();
    ++level.firstBlock;
  }
}

const PlotRange* PlotSeries::Block(std::size_t level, std::uint64_t row) const {
  const Level& at = levels_[level];
  const std::uint64_t block = row / at.span;
  // The test against firstBlock must come before the subtraction, which is unsigned and would
  // wrap.
  if (row % at.span != 0 || row < firstRow_ || block < at.firstBlock ||
      block - at.firstBlock >= at.blocks.size())
    return nullptr;
  return &at.blocks[block - at.firstBlock];
}

int PlotSeries::WholeBlockFrom(std::uint64_t row, std::uint64_t end) const {
  int found = -1;
  for (std::size_t level = 0; level < kLevels; ++level) {
    // When a level fails, the wider ones above fail too, since their blocks start at fewer rows
    // and end later.
    if (row + levels_[level].span > end || !Block(level, row)) break;
    found = static_cast<int>(level);
  }
  return found;
}

int PlotSeries::WholeBlockTo(std::uint64_t row, std::uint64_t begin) const {
  int found = -1;
  for (std::size_t level = 0; level < kLevels; ++level) {
    const std::uint64_t span = levels_[level].span;
    // Compared as a sum because row - span could wrap below zero.
    if (row < begin + span || !Block(level, row - span)) break;
    found = static_cast<int>(level);
  }
  return found;
}

PlotRange PlotSeries::MinMax(std::uint64_t begin, std::uint64_t end) const {
  PlotRange range;
  begin = std::max(begin, firstRow_);
  end = std::min(end, EndRow());
  for (std::uint64_t row = begin; row < end;) {
    const int level = WholeBlockFrom(row, end);
    if (level >= 0) {
      // With rows 0 to 99 kept, [30, 100) takes samples 30 and 31, the blocks at 32 and 64, then
      // samples 96 to 99.
      const auto index = static_cast<std::size_t>(level);
      range.Extend(*Block(index, row));
      row += levels_[index].span;
      continue;
    }
    // single samples up to the next block's start
    const std::uint64_t stop = std::min(end, (row / kFanOut + 1) * kFanOut);
    auto value = values_.begin() + static_cast<std::ptrdiff_t>(row - firstRow_);
    for (; row < stop; ++row, ++value) range.Extend(*value);
  }
  return range;
}

std::uint64_t PlotSeries::FirstWithValue(std::uint64_t begin, std::uint64_t end) const {
  const std::uint64_t stop = std::min(end, EndRow());
  std::uint64_t row = std::max(begin, firstRow_);
  while (row < stop) {
    // whole blocks without a value are passed over; in one with a value, the blocks below it
    int level = WholeBlockFrom(row, stop);
    while (level >= 0 && Block(static_cast<std::size_t>(level), row)->Any()) --level;
    if (level >= 0) {
      row += levels_[static_cast<std::size_t>(level)].span;
      continue;
    }
    // Here either no summed block starts at row or the lowest one holds a value, so at most 32
    // samples are read before blocks are tried again.
    const std::uint64_t blockEnd = std::min(stop, (row / kFanOut + 1) * kFanOut);
    for (; row < blockEnd; ++row)
      if (!std::isnan(values_[row - firstRow_])) return row;
  }
  // This is the caller's end, not the clamped stop, so the result can be compared with the
  // argument.
  return end;
}

std::uint64_t PlotSeries::LastWithValue(std::uint64_t begin, std::uint64_t end) const {
  const std::uint64_t start = std::max(begin, firstRow_);
  std::uint64_t row = std::min(end, EndRow());  // the samples before row are left to look at
  while (row > start) {
    const auto blockBefore = [&](int level) {
      const auto index = static_cast<std::size_t>(level);
      return Block(index, row - levels_[index].span);
    };
    int level = WholeBlockTo(row, start);
    while (level >= 0 && blockBefore(level)->Any()) --level;
    if (level >= 0) {
      row -= levels_[static_cast<std::size_t>(level)].span;
      continue;
    }
    // The - 1 makes a row on a boundary step back a full block: 64 gives 32, and 70 gives 64.
    const std::uint64_t blockStart = std::max(start, (row - 1) / kFanOut * kFanOut);
    for (; row > blockStart; --row)
      if (!std::isnan(values_[row - 1 - firstRow_])) return row - 1;
  }
  return end;
}
