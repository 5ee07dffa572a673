/*
 * Renders one received byte as display text, FormatReceivedByte by way of AppendReceivedByte, so
 * that both give the same characters.
 */
#include "core/byte_format.h"

std::uint8_t InvertByte(std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); }

void AppendReceivedByte(std::string& out, std::uint8_t value, DisplayFormat format) {
  if (format == DisplayFormat::Char) {
    out += static_cast<char>(value);
    return;
  }
  if (format == DisplayFormat::Hex) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    const char field[4] = {' ', '$', kDigits[value >> 4], kDigits[value & 15]};
    out.append(field, 4);
    return;
  }
  // A byte has at most three digits, so every field starts with at least one blank.
  char field[4] = {' ', ' ', ' ', static_cast<char>('0' + value % 10)};
  // Tests the whole value, not the digit, so that inner zeros are written while leading ones stay
  // blank: 7 gives "   7", 42 gives "  42", 200 gives " 200".
  if (value >= 10) field[2] = static_cast<char>('0' + value / 10 % 10);
  if (value >= 100) field[1] = static_cast<char>('0' + value / 100);
  out.append(field, 4);
}

std::string FormatReceivedByte(std::uint8_t value, DisplayFormat format) {
  std::string piece;
  AppendReceivedByte(piece, value, format);
  return piece;
}
