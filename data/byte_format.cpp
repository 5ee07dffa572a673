#include "data/byte_format.h"

std::uint8_t InvertByte(std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); }

std::string FormatReceivedByte(std::uint8_t value, DisplayFormat format) {
  if (format == DisplayFormat::Char) return std::string(1, static_cast<char>(value));
  std::string field = std::to_string(value);
  // A byte has at most three digits, so every field starts with at least one blank.
  field.insert(0, 4 - field.size(), ' ');
  return field;
}
