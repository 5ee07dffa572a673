#include "core/tfont.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t kMaxFaceNameLength = 31;

// Height and Size are negated on the way between them; INT_MIN has no negation and wraps, as
// the 32-bit arithmetic of the font object does.
int NegateWrapping(int value) { return static_cast<int>(0u - static_cast<unsigned>(value)); }

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  // Round the magnitude, so that -10.5 becomes -11 just as 10.5 becomes 11.
  const std::uint64_t magnitude =
      product < 0 ? 0u - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
  const std::uint64_t divisor = c < 0
                                    ? 0u - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                    : static_cast<std::uint64_t>(c);
  std::uint64_t quotient = magnitude / divisor;
  if (magnitude % divisor >= divisor - magnitude % divisor) ++quotient;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (quotient > limit) return -1;
  return negative ? static_cast<int>(-static_cast<std::int64_t>(quotient))
                  : static_cast<int>(quotient);
}

void TFont::SetName(const std::string& name) {
  if (name.empty()) return;
  name_ = name.substr(0, kMaxFaceNameLength);
}

int TFont::Size(int pixelsPerInch) const {
  return NegateWrapping(MulDiv(Height, 72, pixelsPerInch));
}

void TFont::SetSize(int points, int pixelsPerInch) {
  Height = NegateWrapping(MulDiv(points, pixelsPerInch, 72));
}
