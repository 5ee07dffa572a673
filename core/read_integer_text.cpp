#include "core/read_integer_text.h"

#include <cstddef>
#include <cstdint>

namespace {

// Beyond these, one more digit would not fit in 32 bits.
constexpr std::uint32_t kDecimalLimit = 214748364;  // 2147483647 / 10
constexpr std::uint32_t kHexLimit = 0x0FFFFFFF;

// Only the 7-bit digits count: bytes are compared as they are, never through a locale.
int DecimalDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::int32_t AsSigned(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

IntegerReading ReadHex(std::string_view text, std::size_t pos) {
  std::uint32_t value = 0;
  bool anyDigit = false;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigit(text[pos]);
    if (digit < 0 || value > kHexLimit) return {AsSigned(value), false};
    value = value * 16 + static_cast<std::uint32_t>(digit);
    anyDigit = true;
  }
  // All 32 bits are the number: $FFFFFFFF is -1.
  return {AsSigned(value), anyDigit};
}

}  // namespace

IntegerReading ReadIntegerText(std::string_view text) {
  std::size_t pos = 0;
  // Only the blank is skipped; a tab in front makes the text invalid.
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos == text.size()) return {0, false};

  const char first = text[pos];
  if (first == '$' || first == 'x' || first == 'X') return ReadHex(text, pos + 1);
  if (first == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
    return ReadHex(text, pos + 2);

  bool negative = false;
  if (first == '-' || first == '+') {
    negative = first == '-';
    ++pos;
  }

  // A text that stops early gives what was read so far, without its sign: "-12a" gives 12.
  std::uint32_t magnitude = 0;
  bool anyDigit = false;
  for (; pos < text.size(); ++pos) {
    const int digit = DecimalDigit(text[pos]);
    if (digit < 0 || magnitude > kDecimalLimit) return {AsSigned(magnitude), false};
    magnitude = magnitude * 10 + static_cast<std::uint32_t>(digit);
    anyDigit = true;
  }
  if (!anyDigit) return {0, false};

  // The last digit may still carry the magnitude past the 32-bit range by a little; the value
  // is then the 32-bit result and the text is invalid ("2147483648" gives -2147483648).
  if (negative) return {AsSigned(0u - magnitude), magnitude <= 2147483648u};
  return {AsSigned(magnitude), magnitude <= 2147483647u};
}
