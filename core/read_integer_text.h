#pragma once
// The one way the program reads a whole number from text: decimal with an optional sign, or
// hexadecimal after "$", "x", "X", "0x", "0X"; leading blanks skipped; nothing may follow the
// digits.
#include <cstdint>
#include <string_view>

struct IntegerReading {
  std::int32_t value;  // also defined for an invalid text: what was built before reading stopped
  bool valid;
};

[[nodiscard]] IntegerReading ReadIntegerText(std::string_view text);
