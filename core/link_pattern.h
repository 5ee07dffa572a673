#pragma once
// The loopback test's pattern and its checker. What goes out is PRBS-15 (x^15 + x^14 + 1, the
// bits of each byte most significant first), whose bytes repeat only every 32,767: any six bytes
// in a row say where in the pattern they stand. The checker takes what came back, in pieces of any
// size, and tells bytes that arrived right from bytes that arrived wrong, bytes that never came
// (one, or a run) and bytes that came in excess (a duplicate, noise): after a difference it looks
// for the place where the received bytes fit the pattern again and counts what lies between.
// It knows nothing of time or ports: the caller feeds it and reads the counts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pattern's byte at position (from 0), the same for every test.
[[nodiscard]] std::uint8_t PatternByte(std::uint64_t position);
// Bytes [from, from + count) of the pattern.
[[nodiscard]] std::string PatternBytes(std::uint64_t from, std::size_t count);
inline constexpr std::uint64_t kPatternPeriod = 32767;

struct PatternCounts {
  std::uint64_t received = 0;  // every byte that came back
  std::uint64_t right = 0;     // bytes that came back in order and intact
  std::uint64_t wrong = 0;     // bytes that came back in their place but changed
  std::uint64_t lost = 0;      // bytes of the pattern that never came back
  std::uint64_t extra = 0;     // bytes that came back with no place in the pattern
  std::uint64_t resyncs = 0;   // times the checker found its place again after a difference
  friend bool operator==(const PatternCounts&, const PatternCounts&) = default;
};

// Where what came back first differed from what went out: the pattern from that position on, and
// what came back there.
struct PatternDifference {
  std::uint64_t position = 0;
  std::string sent;      // up to kShown bytes of the pattern from position
  std::string received;  // up to kShown bytes that came back from there on
  static constexpr std::size_t kShown = 16;
};

class PatternChecker {
public:
  void Feed(std::string_view bytes);
  // Says how many bytes of the pattern went out in all: what is still unsettled is taken as it
  // stands, and what never came back of the end counts as lost.
  void Finish(std::uint64_t sent);

  [[nodiscard]] const PatternCounts& Counts() const { return counts_; }
  // The position of the next byte the checker expects: everything before it is accounted for.
  [[nodiscard]] std::uint64_t Position() const { return position_; }
  // Whether the last byte fed was taken in order (a round trip can be timed from it).
  [[nodiscard]] bool InStep() const { return pending_.empty(); }
  [[nodiscard]] const std::optional<PatternDifference>& FirstDifference() const { return first_; }

private:
  void Take(char byte);
  // Takes byte where the checker stands; false when it does not fit there.
  bool TakeInStep(char byte);
  // Finds where the pending bytes fit the pattern again and counts what lies between.
  bool FindPlace();

  std::uint64_t position_ = 0;
  std::string pending_;        // bytes since a difference, until the place is found again
  std::uint64_t repeats_ = 0;  // bytes the line is expected to send again (it went back)
  PatternCounts counts_;
  std::optional<PatternDifference> first_;
};

// The first difference as two rows of hex, sent above received, with the offset in front:
//   sent      0000001a  5e 3c ...
//   received  0000001a  5e 3d ...
[[nodiscard]] std::string FormatDifference(const PatternDifference& difference);
