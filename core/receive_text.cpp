/*
 * Keeps received bytes in fixed-size blocks and presents them as one long text, broken into rows
 * of a given width. Positions count shown characters; runs map them back to stored bytes and their
 * format, so the expanded text need not be kept. The layout moves forward from tail_, closing row
 * after row and leaving checkpoints, from which Rows and RowOfPos work out rows again. A change of
 * width or advances restarts it; LayoutSome then has to be called until it returns true, and
 * meanwhile row counts and far rows are estimates. LineTimes packs the arrival times of lines into
 * a byte stream.
 */
#include "core/receive_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// How far back an estimated row start looks for a line start to begin at.
constexpr std::size_t kSnapBack = 4096;
// The layout must have seen this much before its own rows per byte replace the prior estimate.
constexpr std::size_t kEnoughForRate = std::size_t{64} << 10;

}  // namespace

namespace {
void* FreeStoreBlock(std::size_t size) { return ::operator new(size, std::nothrow); }
void ReleaseFreeStoreBlock(void* block, std::size_t) { ::operator delete(block); }
}  // namespace

ReceiveText::ReceiveText() : ReceiveText(BlockMemory{}) {}

ReceiveText::ReceiveText(BlockMemory memory) : memory_(memory) {
  // Replaced as a pair, since a block has to go back through the partner of the function that gave
  // it.
  if (!memory_.allocate || !memory_.release) memory_ = {FreeStoreBlock, ReleaseFreeStoreBlock};
  advance_.fill(1);
  FindRunCharacters();
  // There is at least one checkpoint from here on, for row 0; LayoutTail's back() and the searches
  // that step back by one rely on it.
  checkpoints_.push_back({});
}

// ---- bytes --------------------------------------------------------------------------------

namespace {

constexpr std::size_t kFieldWidth = 4;

std::size_t CharsPerByte(DisplayFormat format) {
  return format == DisplayFormat::Char ? 1 : kFieldWidth;
}

using FieldTable = std::array<std::array<char, kFieldWidth>, 256>;

FieldTable MakeFields(DisplayFormat format) {
  FieldTable fields{};
  std::string field;
  for (std::size_t value = 0; value < 256; ++value) {
    field.clear();
    AppendReceivedByte(field, static_cast<std::uint8_t>(value), format);
    std::copy_n(field.begin(), kFieldWidth, fields[value].begin());
  }
  return fields;
}

// The four characters of every byte's field in a format other than "Char".
const FieldTable& Fields(DisplayFormat format) {
  static const FieldTable num = MakeFields(DisplayFormat::Num);
  static const FieldTable hex = MakeFields(DisplayFormat::Hex);
  return format == DisplayFormat::Hex ? hex : num;
}

// Checkpoints take at most a 1/kCheckpointShare part of the memory of the bytes kept: a byte shows
// as four characters at most, and checkpoints are CheckpointSpacing characters apart at least.
constexpr std::size_t kCheckpointShare = 32;

}  // namespace

void ReceiveText::BlockRelease::operator()(char* block) const { release(block, BlockSize); }

bool ReceiveText::RoomForBlock() const {
  // Tested as if the block were already there, with 1/32 on top for the checkpoints its layout
  // will add: with 31 blocks kept, the test is for 32 blocks plus one block's worth of
  // checkpoints.
  const std::size_t blocks = (blocks_.size() + 1) * BlockSize;
  const std::size_t need =
      blocks + blocks / kCheckpointShare + (runs_.size() + 1) * sizeof(Run) + times_.MemoryUse();
  return need <= budget_;
}

std::size_t ReceiveText::MemoryUse() const {
  return blocks_.size() * BlockSize + checkpoints_.size() * sizeof(Checkpoint) +
         runs_.capacity() * sizeof(Run) + times_.MemoryUse();
}

bool ReceiveText::Append(std::string_view bytes, DisplayFormat format, bool inverted,
                         std::int64_t arrival) {
  if (full_) return bytes.empty();
  if (bytes.empty()) return true;
  // The first line received with a time is a row of its own, not the end of the starting text's.
  if (arrival != NoTime && startingBytes_ > 0 && byteCount_ == startingBytes_ &&
      !LineStartsAt(size_)) {
    if (!AppendBytes("\r\n", DisplayFormat::Char, false)) return false;
    startingBytes_ = byteCount_;
  }
  const std::size_t before = size_;
  // The result is not used: when only part fitted, that part still gets its times and layout, and
  // full_ carries the failure to the return.
  AppendBytes(bytes, format, inverted);
  try {
    if (size_ > before && arrival != NoTime) NoteArrival(before, arrival);
    // Unsettled, the layout is left to LayoutSome; catching up here would make one append pay for
    // the whole backlog.
    if (settled_) LayoutTail(size_);
  } catch (const std::bad_alloc&) {
    full_ = true;  // the next layout carries on where this one stopped
  }
  return !full_;
}

bool ReceiveText::AppendBytes(std::string_view bytes, DisplayFormat format, bool inverted) {
  const std::size_t width = CharsPerByte(format);
  try {
    if (runs_.empty() || runs_.back().format != format || runs_.back().inverted != inverted) {
      if (runs_.size() == runs_.capacity() && !RoomForBlock()) throw std::bad_alloc();
      runs_.push_back(Run{size_, byteCount_, format, inverted});
    }
    while (!bytes.empty()) {
      const std::size_t offset = byteCount_ % BlockSize;
      if (offset == 0 && byteCount_ / BlockSize == blocks_.size()) {
        if (!RoomForBlock()) throw std::bad_alloc();
        Block block(static_cast<char*>(memory_.allocate(BlockSize)), {memory_.release});
        if (!block) throw std::bad_alloc();
        blocks_.push_back(std::move(block));
      }
      const std::size_t count = std::min(bytes.size(), BlockSize - offset);
      std::memcpy(blocks_[byteCount_ / BlockSize].get() + offset, bytes.data(), count);
      byteCount_ += count;
      size_ += count * width;
      bytes.remove_prefix(count);
    }
  } catch (const std::bad_alloc&) {
    full_ = true;
  }
  return !full_;
}

void ReceiveText::NoteArrival(std::size_t from, std::int64_t arrival) {
  // no time rather than no byte: a line whose time finds no room shows none
  const auto keep = [&](std::size_t start) {
    const std::size_t growth = times_.GrowthOfNextAdd();
    if (growth > 0 && MemoryUse() + growth > budget_) return false;
    times_.Add(start, arrival);
    return true;
  };
  // Text that continues an open line gets no time here: the line keeps the one its start was
  // given, if any.
  if (LineStartsAt(from) && !keep(from)) return;
  for (std::size_t pos = from;;) {
    const std::size_t brk = FindBreak(pos, size_);
    if (brk >= size_) return;
    pos = brk + 1;
    if (At(brk) == '\r' && pos < size_ && At(pos) == '\n') ++pos;
    if (pos >= size_) return;  // the line starts with the next append
    if (!keep(pos)) return;
  }
}

bool ReceiveText::LineStartsAt(std::size_t pos) const {
  if (pos == 0) return true;
  if (pos > size_) return false;
  const unsigned char before = At(pos - 1);
  if (before == '\n') return true;
  // At the end of the text a CR counts as a finished break; if an LF then arrives, the line start
  // moves past it, so the answer for this position can change.
  return before == '\r' && (pos == size_ || At(pos) != '\n');
}

std::int64_t ReceiveText::ArrivalAt(std::size_t pos) const { return times_.At(pos); }

void ReceiveText::Clear() {
  times_.Clear();
  startingBytes_ = 0;
  std::vector<Block>().swap(blocks_);
  std::vector<Run>().swap(runs_);
  byteCount_ = 0;
  size_ = 0;
  full_ = false;
  // The same positions will soon hold other text, so the cached piece has to be forgotten. Append
  // has no need of this, as it never changes characters already stored.
  cacheStart_ = cacheEnd_ = 0;
  std::deque<Checkpoint>(1).swap(checkpoints_);
  rowsClosed_ = 0;
  tail_ = WrapState{};
  maxInk_ = 0;
  settled_ = true;
}

std::size_t ReceiveText::RunIndexOf(std::size_t pos) const {
  if (runs_.size() <= 1 || pos >= runs_.back().pos) return runs_.size() - 1;
  const auto it = std::upper_bound(runs_.begin(), runs_.end(), pos,
                                   [](std::size_t p, const Run& run) { return p < run.pos; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

unsigned char ReceiveText::At(std::size_t pos) const {
  const Run& run = runs_[RunIndexOf(pos)];
  const std::size_t offset = pos - run.pos;
  const bool field = run.format != DisplayFormat::Char;
  // Take a run of ten Char bytes followed by a Hex run: position 18 is offset 8 in the second run,
  // so byte 10 + 8 / 4 = 12, the first character of its field.
  const std::size_t byte = run.byte + (field ? offset / kFieldWidth : offset);
  auto value = static_cast<unsigned char>(blocks_[byte / BlockSize][byte % BlockSize]);
  if (run.inverted) value = InvertByte(value);
  return field ? static_cast<unsigned char>(Fields(run.format)[value][offset % kFieldWidth])
               : value;
}

// Often gives fewer characters than asked: a piece ends at the next run, for Char also at the
// block's end, and after PieceChars when made in scratch.
std::size_t ReceiveText::PieceAt(std::size_t from, std::size_t to, char* scratch,
                                 const char*& data) const {
  const std::size_t index = RunIndexOf(from);
  const Run& run = runs_[index];
  if (index + 1 < runs_.size()) to = std::min(to, runs_[index + 1].pos);
  const std::size_t offset = from - run.pos;
  if (run.format == DisplayFormat::Char) {
    const std::size_t byte = run.byte + offset;
    const std::size_t count = std::min(to - from, BlockSize - byte % BlockSize);
    const char* stored = blocks_[byte / BlockSize].get() + byte % BlockSize;
    if (!run.inverted) {
      data = stored;
      return count;
    }
    const std::size_t made = std::min(count, PieceChars);
    for (std::size_t i = 0; i < made; ++i)
      scratch[i] = static_cast<char>(InvertByte(static_cast<std::uint8_t>(stored[i])));
    data = scratch;
    return made;
  }
  const auto& fields = Fields(run.format);
  const std::size_t made = std::min(to - from, PieceChars);
  std::size_t byte = run.byte + offset / kFieldWidth;
  // A piece may begin inside a field: offset 6 means byte 1 from its third character, so two are
  // taken first and whole fields after that.
  std::size_t within = offset % kFieldWidth;
  const auto* stored = reinterpret_cast<const unsigned char*>(blocks_[byte / BlockSize].get());
  for (std::size_t i = 0; i < made;) {
    if (byte % BlockSize == 0 && i > 0)
      stored = reinterpret_cast<const unsigned char*>(blocks_[byte / BlockSize].get());
    unsigned char value = stored[byte % BlockSize];
    if (run.inverted) value = InvertByte(value);
    const auto& field = fields[value];
    const std::size_t take = std::min(kFieldWidth - within, made - i);
    std::memcpy(scratch + i, field.data() + within, take);
    i += take;
    within = 0;
    ++byte;
  }
  data = scratch;
  return made;
}

// The piece stays valid until the next call, which may refill the cache; At reads the blocks
// directly and can be used in between. Since const calls change the cache, two threads must not
// read at once.
std::size_t ReceiveText::CachedPieceAt(std::size_t from, std::size_t to, const char*& data) const {
  if (from < cacheStart_ || from >= cacheEnd_) {
    const char* made = nullptr;
    if (!cache_) cache_ = std::make_unique_for_overwrite<char[]>(PieceChars);
    const std::size_t count = PieceAt(from, size_, cache_.get(), made);
    if (made != cache_.get()) {  // stored as shown: no copy needed
      data = made;
      return std::min(count, to - from);
    }
    cacheStart_ = from;
    cacheEnd_ = from + count;
  }
  data = cache_.get() + (from - cacheStart_);
  return std::min(cacheEnd_, to) - from;
}

std::string ReceiveText::Bytes(std::size_t from, std::size_t to) const {
  to = std::min(to, size_);
  std::string out;
  if (from >= to) return out;
  out.reserve(to - from);
  ForEachPiece(from, to, [&](const char* data, std::size_t size) { out.append(data, size); });
  return out;
}

// ---- layout -------------------------------------------------------------------------------

ReceiveText::RowEnd ReceiveText::ContinueRow(WrapState& state, std::size_t limit) const {
  // state carries the position, width and last break place of an unfinished row, so a row that
  // arrives in many appends is not measured from its start each time. Running into limit leaves
  // the row Open, just as the end of the text does.
  const std::size_t n = std::min(size_, limit);
  // The CR of a CR LF may have ended the previous row before its LF arrived.
  if (state.pos == state.rowStart && state.pos > 0 && state.pos < n && At(state.pos) == '\n' &&
      At(state.pos - 1) == '\r') {
    // The LF belongs to the break already taken; without this it would make an empty row of its
    // own.
    ++state.rowStart;
    ++state.pos;
    state.brk = state.rowStart;
  }
  const std::size_t rowStart = state.rowStart;
  const std::int64_t width = width_;
  std::size_t pos = state.pos;
  std::int64_t x = state.x;
  std::size_t brk = state.brk;
  std::int64_t ink = state.ink;
  std::int64_t inkAtBrk = state.inkAtBrk;
  RowEnd end;
  while (pos < n && end.kind == RowEndKind::Open) {
    // one piece at a time, so that the inner loop walks a plain array
    const std::size_t base = pos;
    const char* data = nullptr;
    const std::size_t stop = CachedPieceAt(pos, n, data);
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < stop) {
      // Run characters that surely fit in the row, however wide each is: laid out at once.
      if (runAdvance_ > 0 && width - x >= runAdvance_) {
        // With 100 units left and runAdvance_ 12, eight characters fit whatever they are. They
        // leave at least 4 units, often more, and the test above runs again with the rest.
        const auto fits = static_cast<std::size_t>(
            std::min<std::int64_t>((width - x) / runAdvance_, static_cast<std::int64_t>(stop - i)));
        std::size_t j = i;
        std::int64_t run = 0;
        while (j < i + fits && run_[b[j]]) run += advance_[b[j++]];
        if (j > i) {
          x += run;
          ink = x;
          i = j;
          continue;  // more may fit now that the row's end is nearer
        }
      }
      const unsigned char ch = b[i];
      if (ch <= '\r' && IsBreak(ch)) {
        end.kind = RowEndKind::Break;
        end.end = base + i;
        end.next = base + i + 1;
        // Looks at size_ and not n, so that the limit cannot split a CR LF.
        if (ch == '\r' && end.next < size_ && At(end.next) == '\n') ++end.next;
        end.ink = ink;
        break;
      }
      const std::int64_t advance = advance_[ch];
      if (ch == ' ') {  // blanks hang past the edge; the row may break after them
        x += advance;
        ++i;
        brk = base + i;
        inkAtBrk = ink;
        continue;
      }
      // The first character of a row is placed even when it is wider than the row; otherwise the
      // row would be empty and the layout would never move on.
      if (x + advance > width && base + i > rowStart) {
        end.kind = RowEndKind::Wrapped;
        // At width 10 with advances of 1, "hello world" overflows at the d, position 10; brk is 6,
        // so the row ends after the blank with ink 5 and "world" starts the next.
        if (brk > rowStart) {
          end.end = end.next = brk;
          end.ink = inkAtBrk;
        } else {  // one word wider than the row: break it anywhere
          end.end = end.next = base + i;
          end.ink = ink;
        }
        break;
      }
      x += advance;
      ink = x;
      ++i;
    }
    pos = base + i;
  }
  if (end.kind == RowEndKind::Open) {
    end.end = end.next = pos;
    end.ink = ink;
  }
  state.pos = pos;
  state.x = x;
  state.brk = brk;
  state.ink = ink;
  state.inkAtBrk = inkAtBrk;
  return end;
}

void ReceiveText::LayoutTail(std::size_t limit) {
  for (;;) {
    const RowEnd end = ContinueRow(tail_, limit);
    // ContinueRow may have moved the row's start past a late LF, and a checkpoint already set for
    // this row has to follow.
    if (checkpoints_.back().row == rowsClosed_) checkpoints_.back().pos = tail_.rowStart;
    if (end.kind == RowEndKind::Open) return;
    const std::size_t nextRow = rowsClosed_ + 1;
    const Checkpoint& last = checkpoints_.back();
    // When this throws, nothing below has changed and the next call closes the row again.
    const std::size_t since = end.next - last.pos;
    // Rows and characters must both have added up, so that short lines do not fill memory with
    // checkpoints; the second test limits the way between two when rows are very long.
    if ((nextRow - last.row >= RowsPerCheckpoint && since >= CheckpointSpacing) ||
        since >= CheckpointBytes)
      checkpoints_.push_back({nextRow, end.next});
    maxInk_ = std::max(maxInk_, end.ink);
    rowsClosed_ = nextRow;
    // After a wrap this lies before the position reached: the word carried over is measured again
    // as part of its new row.
    tail_ = WrapState{end.next, end.next, 0, end.next, 0, 0};
  }
}

void ReceiveText::Restart() {
  // the rows per byte of the layout being replaced, for estimates until the new one has its own
  const double before = RowsPerByte();
  const bool hadWidth = priorWidth_ != NoWrap;
  // Rows per byte go up as the width goes down: from 800 to 400 the estimate doubles. Without a
  // width on both sides there is no ratio, and 0 means no prior.
  priorRowsPerByte_ = hadWidth && width_ != NoWrap
                          ? before * static_cast<double>(priorWidth_) / static_cast<double>(width_)
                          : 0;
  priorWidth_ = width_;
  std::deque<Checkpoint>(1).swap(checkpoints_);
  rowsClosed_ = 0;
  tail_ = WrapState{};
  maxInk_ = 0;
  settled_ = size_ == 0;
}

void ReceiveText::SetAdvances(const Advances& advances) {
  advance_ = advances;
  FindRunCharacters();
  Restart();
}

void ReceiveText::FindRunCharacters() {
  std::vector<std::int32_t> advances;
  for (std::size_t ch = 0; ch < advance_.size(); ++ch)
    if (ch != ' ' && !IsBreak(static_cast<unsigned char>(ch))) advances.push_back(advance_[ch]);
  std::sort(advances.begin(), advances.end());
  // wide ones (the boxes of control codes) would make too few characters surely fit
  const std::int32_t most = advances[advances.size() * 9 / 10];
  // Zero switches off the quick path in ContinueRow, which divides by this.
  runAdvance_ = std::max(most, 0);
  // Nothing wider than runAdvance_ may be marked, or the count of characters sure to fit would be
  // too high. Blanks and breaks stay out because they have steps of their own.
  for (std::size_t ch = 0; ch < run_.size(); ++ch)
    run_[ch] = runAdvance_ > 0 && advance_[ch] >= 0 && advance_[ch] <= most && ch != ' ' &&
               !IsBreak(static_cast<unsigned char>(ch));
}

void ReceiveText::SetWidth(std::int64_t width) {
  if (width == width_) return;
  width_ = width;
  Restart();
}

bool ReceiveText::LayoutSome(std::size_t bytes) {
  if (settled_) return true;
  // At least one more character each time, so repeated calls come to an end even with 0.
  LayoutTail(tail_.pos + std::max<std::size_t>(bytes, 1));
  settled_ = tail_.pos >= size_;
  return settled_;
}

double ReceiveText::RowsPerByte() const {
  if (tail_.rowStart >= kEnoughForRate || (settled_ && tail_.rowStart > 0))
    return static_cast<double>(rowsClosed_) / static_cast<double>(tail_.rowStart);
  if (priorRowsPerByte_ > 0) return priorRowsPerByte_;
  if (width_ == NoWrap) return 1.0 / 64;  // a guess: lines of a few dozen bytes
  // A width of 800 and an m of 10 give 80 characters a row, so 1/80; the floor of 1 below means at
  // most one row a character.
  const double perRow = static_cast<double>(width_) / std::max<std::int32_t>(1, advance_['m']);
  return 1.0 / std::max(1.0, perRow);
}

std::size_t ReceiveText::RowCount() const {
  if (settled_) return rowsClosed_ + 1;
  const auto rest = static_cast<double>(size_ - tail_.rowStart) * RowsPerByte();
  return rowsClosed_ + 1 + static_cast<std::size_t>(rest);
}

std::size_t ReceiveText::FindBreak(std::size_t from, std::size_t to) const {
  to = std::min(to, size_);
  while (from < to) {
    const std::size_t index = RunIndexOf(from);
    if (runs_[index].format != DisplayFormat::Char) {  // a field holds no line break
      from = index + 1 < runs_.size() ? std::min(to, runs_[index + 1].pos) : to;
      continue;
    }
    const char* data = nullptr;
    const std::size_t size = CachedPieceAt(from, to, data);
    const auto* lf = static_cast<const char*>(std::memchr(data, '\n', size));
    // The CR is searched only up to the LF, so the earlier break wins: in ab CR cd LF the LF is at
    // 5, the CR at 2, and 2 is the answer.
    const std::size_t scan = lf ? static_cast<std::size_t>(lf - data) : size;
    const auto* cr = static_cast<const char*>(std::memchr(data, '\r', scan));
    const std::size_t at = cr ? static_cast<std::size_t>(cr - data) : scan;
    if (at < size) return from + at;
    from += size;
  }
  return to;
}

std::size_t ReceiveText::SkipPairedLf(std::size_t start) const {
  if (start > 0 && start < size_ && At(start) == '\n' && At(start - 1) == '\r') ++start;
  return start;
}

// Used when the next checkpoint gives the row's end, so nothing is measured. A row from 10 to next
// 25 with CR LF at 23 and 24 ends at 23; a wrapped row, with no break to take off, ends at next.
ReceiveText::Row ReceiveText::RowBefore(std::size_t start, std::size_t next) const {
  start = SkipPairedLf(start);
  std::size_t end = next;
  if (end > start) {
    const unsigned char last = At(end - 1);
    if (last == '\n') {
      --end;
      if (end > start && At(end - 1) == '\r') --end;
    } else if (last == '\r') {
      --end;
    }
  }
  return Row{start, end, next, false};
}

ReceiveText::Row ReceiveText::RowFrom(std::size_t start) const {
  start = SkipPairedLf(std::min(start, size_));
  const std::size_t limit = start + std::min(ProvisionalLimit, size_ - start);
  if (width_ == NoWrap) {
    // a row is a whole line, possibly megabytes long: find its end without adding up widths
    const std::size_t end = FindBreak(start, limit);
    if (end == size_) return Row{start, end, end, true};
    if (end == limit)
      return Row{start, end, end, false};  // cut: only while the layout is on its way
    std::size_t next = end + 1;
    if (At(end) == '\r' && next < size_ && At(next) == '\n') ++next;
    return Row{start, end, next, false};
  }
  WrapState state{start, start, 0, start, 0, 0};
  const RowEnd end = ContinueRow(state, limit);
  // Open before the end of the text means the limit cut the row; the next one goes on at that
  // place.
  if (end.kind == RowEndKind::Open && end.end < size_)
    return Row{state.rowStart, end.end, end.end, false};
  return Row{state.rowStart, end.end, end.next, end.kind == RowEndKind::Open};
}

std::size_t ReceiveText::CheckpointIndexOfRow(std::size_t row) const {
  const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), row,
                                   [](std::size_t r, const Checkpoint& c) { return r < c.row; });
  return static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
}

std::size_t ReceiveText::EstimatedPos(std::size_t row) const {
  // row must not be below rowsClosed_, as the difference is unsigned. At 1/64 rows per byte, a row
  // 100 past the closed ones is looked for 6400 characters after tail_.rowStart.
  const double bytes = static_cast<double>(row - rowsClosed_) / RowsPerByte();
  std::size_t pos = std::min(size_, tail_.rowStart + static_cast<std::size_t>(bytes));
  // begin at a line start when one is near, so that short lines come out as they will be
  for (std::size_t p = pos; p > tail_.rowStart && pos - p < kSnapBack; --p) {
    if (IsBreak(At(p - 1))) return SkipPairedLf(p);
  }
  return pos;
}

std::vector<ReceiveText::Row> ReceiveText::Rows(std::size_t first, std::size_t count) const {
  std::vector<Row> rows;
  if (count == 0) return rows;
  rows.reserve(count);
  const auto provisional = [&](Row row) {
    for (;;) {
      rows.push_back(row);
      if (row.last || rows.size() == count) return;
      row = RowFrom(row.next);
    }
  };

  // A row past the end becomes the last row, so a count above 0 gives at least one row; RowAt's
  // front() needs that.
  if (settled_) first = std::min(first, rowsClosed_);
  if (first > rowsClosed_) {
    provisional(RowFrom(EstimatedPos(first)));
    return rows;
  }
  std::size_t k = CheckpointIndexOfRow(first);
  std::size_t r = checkpoints_[k].row;
  std::size_t pos = checkpoints_[k].pos;
  for (;;) {
    if (r == rowsClosed_) {  // the open last row
      const Row row = settled_ ? Row{tail_.rowStart, size_, size_, true} : RowFrom(tail_.rowStart);
      if (settled_) {
        rows.push_back(row);
      } else {
        provisional(row);
      }
      return rows;
    }
    Row row;
    // RowFrom cuts at ProvisionalLimit, and a closed row cut in two would shift the numbers of all
    // after it. LayoutTail puts a checkpoint right behind every row that long, so such a row comes
    // through here.
    if (k + 1 < checkpoints_.size() && checkpoints_[k + 1].row == r + 1) {
      row = RowBefore(pos, checkpoints_[k + 1].pos);  // may be a long row: its end is known
      ++k;
    } else {
      row = RowFrom(pos);
    }
    if (r >= first) {
      rows.push_back(row);
      if (rows.size() == count) return rows;
    }
    pos = row.next;
    ++r;
  }
}

std::vector<ReceiveText::Row> ReceiveText::RowsFrom(std::size_t start, std::size_t count) const {
  std::vector<Row> rows;
  if (count == 0) return rows;
  rows.reserve(count);
  Row row = RowFrom(start);
  for (;;) {
    rows.push_back(row);
    if (row.last || rows.size() == count) return rows;
    row = RowFrom(row.next);
  }
}

ReceiveText::Row ReceiveText::RowAt(std::size_t row) const { return Rows(row, 1).front(); }

std::size_t ReceiveText::RowOfPos(std::size_t pos) const {
  pos = std::min(pos, size_);
  if (pos >= tail_.rowStart) {
    if (settled_) return rowsClosed_;
    return rowsClosed_ +
           static_cast<std::size_t>(static_cast<double>(pos - tail_.rowStart) * RowsPerByte());
  }
  const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), pos,
                                   [](std::size_t p, const Checkpoint& c) { return p < c.pos; });
  std::size_t k = static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
  std::size_t r = checkpoints_[k].row;
  std::size_t start = checkpoints_[k].pos;
  while (r < rowsClosed_) {
    std::size_t next = 0;
    if (k + 1 < checkpoints_.size() && checkpoints_[k + 1].row == r + 1) {
      next = checkpoints_[k + 1].pos;
      ++k;
    } else {
      next = RowFrom(start).next;
    }
    // next belongs to the following row: if row 0 is ab with CR LF, positions 0 to 3 are row 0 and
    // 4 is row 1.
    if (pos < next) return r;
    start = next;
    ++r;
  }
  return r;
}

std::vector<ReceiveText::Row> ReceiveText::RowsBeforeEnd(std::size_t count) const {
  if (count == 0) return {};
  if (settled_) {
    const std::size_t last = rowsClosed_;
    // With last 9 and 4 rows wanted, this gives rows 6 to 9; the comparison keeps the unsigned
    // subtraction from wrapping.
    return Rows(last + 1 > count ? last + 1 - count : 0, count);
  }
  // wrap the last stretch of bytes, begun at a line start when one is near
  const std::size_t span = std::clamp<std::size_t>(count * 2048, CheckpointBytes, ProvisionalLimit);
  std::size_t start = std::max(tail_.rowStart, size_ > span ? size_ - span : 0);
  for (std::size_t p = start; p > tail_.rowStart && start - p < kSnapBack; --p) {
    if (IsBreak(At(p - 1))) {
      start = p;
      break;
    }
  }
  // How many rows the stretch makes is only known at its end, so the oldest fall out as newer ones
  // come.
  std::deque<Row> ring;
  Row row = RowFrom(start);
  for (;;) {
    ring.push_back(row);
    if (ring.size() > count) ring.pop_front();
    if (row.last) break;
    row = RowFrom(row.next);
  }
  return {ring.begin(), ring.end()};
}

std::int64_t ReceiveText::MaxInk() const { return std::max(maxInk_, tail_.ink); }

// ---- positions ----------------------------------------------------------------------------

std::int64_t ReceiveText::XOf(const Row& row, std::size_t pos) const {
  // pos is held within the row: before it gives 0, after it the full width without the break.
  std::int64_t x = 0;
  ForEachPiece(row.start, std::max(row.start, std::min(pos, row.end)),
               [&](const char* data, std::size_t size) {
                 for (std::size_t i = 0; i < size; ++i)
                   x += advance_[static_cast<unsigned char>(data[i])];
               });
  return x;
}

std::size_t ReceiveText::PosAtX(const Row& row, std::int64_t x) const {
  std::int64_t left = 0;
  for (std::size_t p = row.start; p < row.end; ++p) {
    const std::int64_t advance = advance_[At(p)];
    // With an advance of 10, x from 0 to 4 gives this byte and 5 already the next. Left of the row
    // gives its start, past its right edge its end.
    if (2 * (x - left) < advance) return p;  // in the left half of the byte
    left += advance;
  }
  return row.end;
}

std::size_t ReceiveText::Inside(std::size_t pos) const {
  pos = std::min(pos, size_);
  if (pos > 0 && pos < size_ && At(pos - 1) == '\r' && At(pos) == '\n') ++pos;
  return pos;
}

std::size_t ReceiveText::StepLeft(std::size_t pos) const {
  pos = std::min(pos, size_);
  if (pos == 0) return 0;
  --pos;
  // In a CR LF b, stepping left from 3 lands on 1, and StepRight takes 1 to 3.
  if (pos > 0 && At(pos) == '\n' && At(pos - 1) == '\r') --pos;
  return pos;
}

std::size_t ReceiveText::StepRight(std::size_t pos) const {
  if (pos >= size_) return size_;
  ++pos;
  if (pos < size_ && At(pos - 1) == '\r' && At(pos) == '\n') ++pos;
  return pos;
}

// Each direction is held to WordLimit, which bounds the work in long text without blanks. On a
// blank right after ab the result is ab; between two blanks it is empty.
std::pair<std::size_t, std::size_t> ReceiveText::WordAt(std::size_t pos) const {
  pos = std::min(pos, size_);
  const auto inWord = [this](std::size_t p) {
    const unsigned char ch = At(p);
    return ch != ' ' && !IsBreak(ch);
  };
  std::size_t start = pos;
  std::size_t end = pos;
  while (start > 0 && pos - start < WordLimit && inWord(start - 1)) --start;
  while (end < size_ && end - pos < WordLimit && inWord(end)) ++end;
  return {start, end};
}

// ---- line times ---------------------------------------------------------------------------

namespace {

// An entry: the step in position (at least 1), twice, plus one when the time moved; then, if it
// did, the step in time, zig-zagged (a clock set back gives a step below zero). Each as a base-128
// number, low bits first, the high bit saying that more follow. So no entry begins with a zero.
constexpr std::size_t kLongestNumber = 10;

std::size_t PutNumber(std::uint8_t* out, std::uint64_t value) {
  std::size_t size = 0;
  // 300 becomes 0xAC, 0x02: the low seven bits (44) with the high bit set, then 300 >> 7 = 2.
  while (value >= 0x80) {
    out[size++] = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  out[size++] = static_cast<std::uint8_t>(value);
  return size;
}

std::uint64_t ZigZag(std::int64_t value) {
  // Turns 0, -1, 1, -2 into 0, 1, 2, 3, so a small step either way stays a small number; UnZigZag
  // takes 3 back as 1 ^ -1 = -2.
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t UnZigZag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

void LineTimes::Put(const std::uint8_t* bytes, std::size_t size) {
  // An entry never spans two chunks, because Step reads it from one array.
  if (end_ % ChunkBytes + size > ChunkBytes || end_ == chunks_.size() * ChunkBytes) {
    if (end_ < chunks_.size() * ChunkBytes) {  // the rest of this block stays unused
      // No entry begins with a zero, so Step knows by it that the rest is unused.
      chunks_.back()[end_ % ChunkBytes] = 0;
      end_ = chunks_.size() * ChunkBytes;
    }
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(ChunkBytes));
  }
  std::memcpy(chunks_.back().get() + end_ % ChunkBytes, bytes, size);
  end_ += size;
}

void LineTimes::Add(std::size_t pos, std::int64_t time) {
  // Steps have to be at least 1; a position not past the last one is dropped and the earlier time
  // stays.
  if (count_ > 0 && pos <= lastPos_) return;
  if (count_ % MarkEvery == 0) {
    // kept whole, where a look-up starts; the stream holds the lines after it
    marks_.push_back({pos, time, end_});
  } else {
    std::array<std::uint8_t, 2 * kLongestNumber> entry{};
    const std::int64_t moved = time - lastTime_;
    // 40 characters on with the time 5 later: 40 * 2 + 1 = 81, then 5 zig-zagged = 10, two bytes
    // in all. An unmoved time takes no number.
    std::size_t size = PutNumber(entry.data(), ((pos - lastPos_) << 1) | (moved != 0 ? 1 : 0));
    if (moved != 0) size += PutNumber(entry.data() + size, ZigZag(moved));
    Put(entry.data(), size);
  }
  // Changed only after storing, so an allocation that throws leaves the line unrecorded and later
  // steps still right.
  ++count_;
  lastPos_ = pos;
  lastTime_ = time;
}

bool LineTimes::Step(std::size_t& next, std::size_t& pos, std::int64_t& time) const {
  if (next >= end_) return false;
  if (next % ChunkBytes == 0 || chunks_[next / ChunkBytes][next % ChunkBytes] == 0) {
    if (next % ChunkBytes != 0) next = (next / ChunkBytes + 1) * ChunkBytes;
    if (next >= end_) return false;
  }
  const std::uint8_t* in = chunks_[next / ChunkBytes].get();
  std::size_t at = next % ChunkBytes;
  const auto number = [&] {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint8_t byte = in[at++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if (byte < 0x80) return value;
    }
  };
  const std::uint64_t head = number();
  pos += static_cast<std::size_t>(head >> 1);
  if (head & 1) time += UnZigZag(number());
  next = next / ChunkBytes * ChunkBytes + at;
  return true;
}

std::int64_t LineTimes::At(std::size_t pos) const {
  if (marks_.empty() || pos < marks_.front().pos) return NoTime;
  // the last mark at or before pos
  std::size_t mark = 0;
  // When lines are looked up in order, the last mark often still applies, so it is tried before
  // searching.
  if (cursor_.mark < marks_.size() && marks_[cursor_.mark].pos <= pos &&
      (cursor_.mark + 1 == marks_.size() || marks_[cursor_.mark + 1].pos > pos)) {
    mark = cursor_.mark;
  } else {
    const auto it = std::upper_bound(marks_.begin(), marks_.end(), pos,
                                     [](std::size_t p, const Mark& m) { return p < m.pos; });
    mark = static_cast<std::size_t>(it - marks_.begin()) - 1;
  }
  const Mark& m = marks_[mark];
  if (m.pos == pos) return m.time;
  Cursor at{mark, m.pos, m.time, m.next, true};
  // Going on from the last look-up saves decoding from the mark again. It stays usable while lines
  // are added, as the stream only grows at its end.
  if (cursor_.mark == mark && cursor_.pos <= pos && cursor_.pos >= m.pos && cursor_.valid)
    at = cursor_;
  while (at.pos < pos) {
    Cursor step = at;
    if (!Step(step.next, step.pos, step.time)) break;
    if (step.pos > pos) break;
    at = step;
  }
  cursor_ = at;
  return at.pos == pos ? at.time : NoTime;
}

void LineTimes::Clear() {
  std::vector<std::unique_ptr<std::uint8_t[]>>().swap(chunks_);
  std::deque<Mark>().swap(marks_);
  end_ = 0;
  count_ = 0;
  lastPos_ = 0;
  lastTime_ = 0;
  cursor_ = Cursor{};
}

std::size_t LineTimes::MemoryUse() const {
  return chunks_.size() * ChunkBytes + chunks_.capacity() * sizeof(chunks_[0]) +
         marks_.size() * sizeof(Mark);
}

std::size_t LineTimes::GrowthOfNextAdd() const {
  const std::size_t room = chunks_.size() * ChunkBytes - end_;
  // Reckons with the longest possible entry, so it may announce a new chunk that a short entry
  // would not need, but never the reverse.
  std::size_t growth = room < 2 * kLongestNumber ? ChunkBytes : 0;
  if (count_ % MarkEvery == 0) growth += sizeof(Mark);
  return growth;
}
