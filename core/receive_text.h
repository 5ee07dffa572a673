#pragma once
// The receive window's bytes and their rows, without any window or font.
//
// Bytes: each received byte is kept once, as it came, in fixed-size blocks that never move once
// written, so an append never copies what is already held and the memory stays close to the
// bytes kept. Beside them, in runs, the format ("Char" or "Num") and the mode (inverted or not)
// each byte arrived under. The text the window shows is made from them when it is read: a byte
// under "Char" is one character, under "Num" its four-character decimal field, and an inverted
// byte is complemented first. Positions, rows and selections count characters of that text.
// Nothing is ever trimmed; the store takes bytes only up to its budget (SetBudget).
//
// Times of arrival: an append may carry the time its bytes arrived. Every line whose first byte
// is among them gets that time (LineTimes: a byte or two per line, delta-coded); a line begun in
// an earlier append keeps the time of that one. An append without a time gives its lines none.
// The starting text (MarkStartingText) is no received line: the first line received with a time
// starts a row of its own after it, so that it shows its time.
//
// Rows: a greedy left-to-right wrap over a table of 256 advances (any unit; the window uses 1/64
// pixels) and a width. CR, LF and CR LF end a line; blanks hang past the edge and a row breaks
// after its last blank; a word wider than the row breaks anywhere; with the width kNoWrap a row
// is a whole line. Only some row starts are kept (checkpoints: one after at least
// RowsPerCheckpoint rows and CheckpointSpacing characters, and at any row that starts
// CheckpointBytes or more after the previous checkpoint); any other row is found by wrapping
// forward from the checkpoint before it, which never walks over much more than CheckpointBytes.
//
// Appending continues the wrap of the last row where it stopped, so an append costs what its own
// bytes cost. A change of advances or width starts the layout afresh, and LayoutSome() carries
// it on a bounded number of bytes at a time. Until it has reached the end (Settled()), rows up
// to KnownRows() are exact and the rest are estimates: RowCount() and RowOfPos() from the rows per
// byte seen so far, RowAt() as a wrap started near the estimated position.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/byte_format.h"
#include "core/copy_text.h"

// The arrival times of lines: (the line's first position, its time) in rising positions. Each is
// kept as the step from the one before: one byte for a line that starts within 63 characters of
// the last in the same millisecond, a byte or two more for a time that moved, in blocks of
// ChunkBytes. Every MarkEvery-th line is kept whole instead, so a look-up decodes at most that
// many; a look-up just after the last one decodes on from where that one stopped.
class LineTimes {
public:
  static constexpr std::int64_t NoTime = std::numeric_limits<std::int64_t>::min();
  static constexpr std::size_t ChunkBytes = std::size_t{64} << 10;
  static constexpr std::size_t MarkEvery = 64;

  // pos must lie after every position kept so far.
  void Add(std::size_t pos, std::int64_t time);
  // The time of the line that starts at pos, or NoTime when none was kept for it.
  [[nodiscard]] std::int64_t At(std::size_t pos) const;
  void Clear();
  [[nodiscard]] bool Empty() const { return marks_.empty(); }
  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] std::size_t MemoryUse() const;
  // The memory that the next Add takes beyond MemoryUse (a new block, at most).
  [[nodiscard]] std::size_t GrowthOfNextAdd() const;

private:
  struct Mark {
    std::size_t pos = 0;
    std::int64_t time = 0;
    std::size_t next = 0;  // where the line after it begins in the stream
  };
  struct Cursor {
    std::size_t mark = 0;  // the mark it decoded from
    std::size_t pos = 0;
    std::int64_t time = 0;
    std::size_t next = 0;
    bool valid = false;
  };
  // Entries are never cut by the end of a block: a zero byte (no entry begins with one) says
  // that the rest of the block is unused.
  void Put(const std::uint8_t* bytes, std::size_t size);
  // Decodes the entry at next into pos and time; false at the end of the stream.
  bool Step(std::size_t& next, std::size_t& pos, std::int64_t& time) const;

  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::deque<Mark> marks_;
  std::size_t end_ = 0;  // the stream's length, unused block ends included
  std::size_t count_ = 0;
  std::size_t lastPos_ = 0;
  std::int64_t lastTime_ = 0;
  mutable Cursor cursor_;
};

class ReceiveText {
public:
  using Advances = std::array<std::int32_t, 256>;
  struct Row {
    std::size_t start = 0;
    std::size_t end = 0;   // end of the row's text, its line break excluded
    std::size_t next = 0;  // start of the next row
    bool last = false;     // the row runs to the end of the bytes
  };

  // 2 MB: a block that the system can back with one large page (see BlockMemory).
  static constexpr std::size_t BlockSize = std::size_t{1} << 21;
  static constexpr std::size_t RowsPerCheckpoint = 16;
  static constexpr std::size_t CheckpointSpacing = 2048;
  static constexpr std::size_t CheckpointBytes = std::size_t{64} << 10;
  static constexpr std::int64_t NoWrap = std::numeric_limits<std::int64_t>::max() / 4;
  // Characters a piece of ForEachPiece holds at most when it is made rather than stored.
  static constexpr std::size_t PieceChars = 4096;
  static constexpr std::int64_t NoTime = LineTimes::NoTime;

  // Where the blocks come from: BlockSize bytes each, or null when there are none. The default
  // is the free store; the window passes the system's large-page memory (platform/os/os.h), which
  // saves hundreds of page faults per block on a fast stream.
  struct BlockMemory {
    void* (*allocate)(std::size_t size) = nullptr;
    void (*release)(void* block, std::size_t size) = nullptr;
  };
  ReceiveText();
  explicit ReceiveText(BlockMemory memory);

  // ---- bytes
  // Keeps the received bytes, zero bytes included, under the format and mode given. Returns
  // false when the budget or the memory ran out: the bytes that fitted are kept and laid out and
  // the rest are not (an append after that keeps nothing until Clear()).
  bool Append(std::string_view bytes, DisplayFormat format = DisplayFormat::Char,
              bool inverted = false, std::int64_t arrival = NoTime);
  void Clear();  // gives the memory back
  // The memory the store may take for bytes and their rows; the default is no limit.
  void SetBudget(std::size_t bytes) { budget_ = bytes; }
  [[nodiscard]] std::size_t Budget() const { return budget_; }
  [[nodiscard]] bool Full() const { return full_; }
  [[nodiscard]] std::size_t ByteCount() const { return byteCount_; }  // bytes received and kept
  [[nodiscard]] std::size_t MemoryUse() const;
  // Characters of the text shown.
  [[nodiscard]] std::size_t Size() const { return size_; }
  [[nodiscard]] unsigned char At(std::size_t pos) const;
  [[nodiscard]] std::string Bytes(std::size_t from, std::size_t to) const;
  // Calls piece(const char* data, std::size_t size) for the characters of [from, to) in order, in
  // pieces of the stored bytes where they are shown as they are, else of PieceChars at most.
  template <class Piece>
  void ForEachPiece(std::size_t from, std::size_t to, Piece&& piece) const {
    to = std::min(to, size_);
    char scratch[PieceChars];
    while (from < to) {
      const char* data = nullptr;
      const std::size_t size = PieceAt(from, to, scratch, data);
      piece(data, size);
      from += size;
    }
  }

  // ---- times of arrival
  // Whether a line starts at pos (the text's start, or after a line break).
  [[nodiscard]] bool LineStartsAt(std::size_t pos) const;
  // The arrival time kept for the line that starts at pos, or NoTime.
  [[nodiscard]] std::int64_t ArrivalAt(std::size_t pos) const;
  // What is held now is the window's starting text, no received bytes: the first line appended
  // with a time starts after a line break of its own.
  void MarkStartingText() { startingBytes_ = byteCount_; }

  // ---- layout
  void SetAdvances(const Advances& advances);  // starts the layout afresh
  void SetWidth(std::int64_t width);           // starts it afresh when the width changes
  [[nodiscard]] const Advances& AdvanceTable() const { return advance_; }
  [[nodiscard]] std::int64_t Width() const { return width_; }
  // Carries the layout on over about `bytes` more bytes; true once it has reached the end.
  bool LayoutSome(std::size_t bytes);
  [[nodiscard]] bool Settled() const { return settled_; }
  [[nodiscard]] std::size_t KnownRows() const { return rowsClosed_; }
  [[nodiscard]] std::size_t RowCount() const;
  [[nodiscard]] Row RowAt(std::size_t row) const;
  [[nodiscard]] std::size_t RowOfPos(std::size_t pos) const;
  // `count` rows from `first` on (fewer at the end), each as RowAt would give it.
  [[nodiscard]] std::vector<Row> Rows(std::size_t first, std::size_t count) const;
  // The row that a wrap started at `start` gives; a row of a whole line stops after
  // ProvisionalLimit bytes (only a start that is not a known row start needs that).
  [[nodiscard]] Row RowFrom(std::size_t start) const;
  // `count` rows (fewer at the end) wrapped one after the other from `start`, as RowFrom gives
  // them.
  [[nodiscard]] std::vector<Row> RowsFrom(std::size_t start, std::size_t count) const;
  // `count` rows that end with the last one, wrapped from a start found near the end: the rows
  // to show at the end while the layout has not got there.
  [[nodiscard]] std::vector<Row> RowsBeforeEnd(std::size_t count) const;
  [[nodiscard]] std::int64_t MaxInk()
      const;  // the widest row so far (its text without blanks hanging)

  // ---- positions
  [[nodiscard]] std::int64_t XOf(const Row& row, std::size_t pos) const;
  [[nodiscard]] std::size_t PosAtX(const Row& row, std::int64_t x) const;
  [[nodiscard]] std::size_t Inside(std::size_t pos) const;  // clamped, never between CR and LF
  [[nodiscard]] std::size_t StepLeft(std::size_t pos) const;
  [[nodiscard]] std::size_t StepRight(std::size_t pos) const;
  // The run of bytes other than blanks and line breaks around pos, at most WordLimit each way.
  [[nodiscard]] std::pair<std::size_t, std::size_t> WordAt(std::size_t pos) const;

  static constexpr std::size_t ProvisionalLimit = std::size_t{1} << 20;
  static constexpr std::size_t WordLimit = std::size_t{1} << 16;

private:
  // Where the wrap of one row stands: the row began at rowStart, bytes before pos are placed.
  struct WrapState {
    std::size_t rowStart = 0;
    std::size_t pos = 0;
    std::int64_t x = 0;         // width of [rowStart, pos)
    std::size_t brk = 0;        // just after the last blank of the row; rowStart when none
    std::int64_t ink = 0;       // width up to the end of the last non-blank
    std::int64_t inkAtBrk = 0;  // ink when the last blank was placed
  };
  enum class RowEndKind { Open, Wrapped, Break };
  struct RowEnd {
    RowEndKind kind = RowEndKind::Open;
    std::size_t end = 0;
    std::size_t next = 0;
    std::int64_t ink = 0;
  };
  struct Checkpoint {
    std::size_t row = 0;
    std::size_t pos = 0;
  };

  [[nodiscard]] RowEnd ContinueRow(WrapState& state, std::size_t limit) const;
  void LayoutTail(std::size_t limit);
  void Restart();
  [[nodiscard]] double RowsPerByte() const;
  [[nodiscard]] std::size_t CheckpointIndexOfRow(std::size_t row) const;
  // The row starting at start whose successor is known to start at next.
  [[nodiscard]] Row RowBefore(std::size_t start, std::size_t next) const;
  [[nodiscard]] std::size_t SkipPairedLf(std::size_t start) const;
  // The first CR or LF in [from, to), or to.
  [[nodiscard]] std::size_t FindBreak(std::size_t from, std::size_t to) const;
  [[nodiscard]] std::size_t EstimatedPos(std::size_t row) const;

  // From the character pos and the byte byte on, bytes are shown in format under mode inverted.
  struct Run {
    std::size_t pos = 0;
    std::size_t byte = 0;
    DisplayFormat format = DisplayFormat::Char;
    bool inverted = false;
  };
  [[nodiscard]] std::size_t RunIndexOf(std::size_t pos) const;
  // The characters from `from` on (fewer than to - from when a block or run ends first): in the
  // store when they are the stored bytes, else made in scratch (PieceChars). Returns their count.
  std::size_t PieceAt(std::size_t from, std::size_t to, char* scratch, const char*& data) const;
  // The same, made in the store's own cache, which the next call may reuse: for the layout,
  // which asks for a few characters after the last ones again and again.
  std::size_t CachedPieceAt(std::size_t from, std::size_t to, const char*& data) const;
  [[nodiscard]] bool RoomForBlock() const;
  // Gives every line that starts among the characters from `from` on the time they arrived.
  void NoteArrival(std::size_t from, std::int64_t arrival);
  bool AppendBytes(std::string_view bytes, DisplayFormat format, bool inverted);

  LineTimes times_;
  std::size_t startingBytes_ = 0;  // bytes of the starting text: none once one is received

  struct BlockRelease {
    void (*release)(void* block, std::size_t size) = nullptr;
    void operator()(char* block) const;
  };
  using Block = std::unique_ptr<char[], BlockRelease>;
  BlockMemory memory_;
  std::vector<Block> blocks_;
  std::vector<Run> runs_;
  std::size_t byteCount_ = 0;
  std::size_t size_ = 0;
  std::size_t budget_ = std::numeric_limits<std::size_t>::max();
  bool full_ = false;
  mutable std::unique_ptr<char[]> cache_;
  mutable std::size_t cacheStart_ = 0;
  mutable std::size_t cacheEnd_ = 0;

  Advances advance_{};
  // Run characters: no break, no blank, and no wider than runAdvance_, which nine in ten of the
  // others are not either. As many of them as surely fit are laid out in one tight loop.
  std::int64_t runAdvance_ = 0;
  std::array<bool, 256> run_{};
  void FindRunCharacters();
  std::int64_t width_ = NoWrap;
  std::deque<Checkpoint> checkpoints_;
  std::size_t rowsClosed_ = 0;  // rows before the open last row
  WrapState tail_;              // the wrap of the open last row
  std::int64_t maxInk_ = 0;     // widest closed row
  bool settled_ = true;
  double priorRowsPerByte_ = 0;
  std::int64_t priorWidth_ = NoWrap;  // the estimate to use until the new layout has seen enough
};
