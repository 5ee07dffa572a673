#include "core/link_pattern.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// Bytes that must fit the pattern in a row before the checker trusts a place: a chance fit of
// six bytes is one in 2^48.
constexpr std::size_t kFit = 6;
// How many bytes after a difference the checker looks through for its place before it takes the
// first of them as a changed byte and looks again from the next.
constexpr std::size_t kLookAhead = 64;

struct Pattern {
  std::array<std::uint8_t, kPatternPeriod> bytes{};
  // where each pair of bytes stands in the pattern; -1: nowhere (sixteen bits occur once at most)
  std::vector<std::int32_t> pairAt = std::vector<std::int32_t>(65536, -1);

  Pattern() {
    std::uint16_t state = 0x7FFF;
    for (std::uint8_t& byte : bytes) {
      for (int bit = 0; bit < 8; ++bit) {
        const unsigned bits = state;
        const unsigned next = ((bits >> 14U) ^ (bits >> 13U)) & 1U;
        state = static_cast<std::uint16_t>(((bits << 1U) | next) & 0x7FFFU);
        byte = static_cast<std::uint8_t>((static_cast<unsigned>(byte) << 1U) | next);
      }
    }
    for (std::size_t i = 0; i < kPatternPeriod; ++i)
      pairAt[Pair(bytes[i], bytes[(i + 1) % kPatternPeriod])] = static_cast<std::int32_t>(i);
  }
  static std::size_t Pair(std::uint8_t first, std::uint8_t second) {
    return (static_cast<std::size_t>(first) << 8) | second;
  }
};

const Pattern& ThePattern() {
  static const Pattern pattern;
  return pattern;
}

}  // namespace

std::uint8_t PatternByte(std::uint64_t position) {
  return ThePattern().bytes[position % kPatternPeriod];
}

std::string PatternBytes(std::uint64_t from, std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(PatternByte(from + i));
  return bytes;
}

void PatternChecker::Feed(std::string_view bytes) {
  counts_.received += bytes.size();
  for (const char byte : bytes) Take(byte);
}

bool PatternChecker::TakeInStep(char byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  if (repeats_ > 0) {
    if (value == PatternByte(position_ - repeats_)) {  // a byte that came once already
      --repeats_;
      ++counts_.extra;
      return true;
    }
    repeats_ = 0;
  }
  if (value != PatternByte(position_)) return false;
  ++position_;
  ++counts_.right;
  return true;
}

void PatternChecker::Take(char byte) {
  if (!pending_.empty() || !TakeInStep(byte)) {
    if (!first_)
      first_ = PatternDifference{position_, PatternBytes(position_, PatternDifference::kShown), {}};
    pending_ += byte;
  }
  if (first_ && first_->received.size() < PatternDifference::kShown) first_->received += byte;
  while (pending_.size() >= kFit && !FindPlace()) {
    if (pending_.size() < kFit + kLookAhead) return;
    // no place within reach: the first byte was changed where it stood
    ++counts_.wrong;
    ++position_;
    pending_.erase(0, 1);
  }
}

bool PatternChecker::FindPlace() {
  const Pattern& pattern = ThePattern();
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(pending_[i]); };
  for (std::size_t skip = 0; skip + kFit <= pending_.size(); ++skip) {
    const std::int32_t at = pattern.pairAt[Pattern::Pair(byteAt(skip), byteAt(skip + 1))];
    if (at < 0) continue;
    bool fits = true;
    for (std::size_t i = 2; i < kFit && fits; ++i)
      fits = byteAt(skip + i) == PatternByte(static_cast<std::uint64_t>(at) + i);
    if (!fits) continue;
    const std::uint64_t ahead =
        (static_cast<std::uint64_t>(at) + kPatternPeriod - position_ % kPatternPeriod) %
        kPatternPeriod;
    if (ahead <= kPatternPeriod / 2) {
      // skip bytes came back where ahead bytes of the pattern were due: as many as both have were
      // changed, the rest of the pattern was lost, the rest of what came is in excess
      const std::uint64_t changed = std::min<std::uint64_t>(skip, ahead);
      counts_.wrong += changed;
      counts_.lost += ahead - changed;
      counts_.extra += skip - changed;
      position_ += ahead;
    } else {
      // the line went back: what it sends again until it catches up is in excess
      counts_.extra += skip;
      repeats_ = kPatternPeriod - ahead;
    }
    ++counts_.resyncs;
    const std::string rest = pending_.substr(skip);
    pending_.clear();
    for (const char byte : rest)
      if (!pending_.empty() || !TakeInStep(byte)) pending_ += byte;
    return true;
  }
  return false;
}

void PatternChecker::Finish(std::uint64_t sent) {
  // what is still unsettled is taken byte for byte where it stands
  for (const char byte : pending_) {
    if (TakeInStep(byte)) continue;
    ++counts_.wrong;
    ++position_;
  }
  pending_.clear();
  repeats_ = 0;
  if (sent > position_) {
    if (!first_)
      first_ = PatternDifference{position_, PatternBytes(position_, PatternDifference::kShown), {}};
    counts_.lost += sent - position_;
    position_ = sent;
  }
}

std::string FormatDifference(const PatternDifference& difference) {
  const auto row = [&](const char* label, const std::string& bytes) {
    char head[40];
    std::snprintf(head, sizeof head, "%-9s %08llx ", label,
                  static_cast<unsigned long long>(difference.position));
    std::string line = head;
    for (const char byte : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x",
                    static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
      line += hex;
    }
    return line;
  };
  return row("sent", difference.sent) + "\n" + row("received", difference.received) + "\n";
}
