#pragma once
// How one received byte is shown.
#include <cstdint>
#include <string>

// Hex is the "Num" field with the value in hexadecimal: " $C6".
enum class DisplayFormat { Char, Num, Hex };

// 255 minus the value: the complement of the 8 bits.
[[nodiscard]] std::uint8_t InvertByte(std::uint8_t value);

// "Char": the one character of that code. "Num": the decimal value right-aligned in four
// characters, blanks on the left. "Hex": a blank, "$" and two upper-case hexadecimal digits.
// Nothing else is added.
[[nodiscard]] std::string FormatReceivedByte(std::uint8_t value, DisplayFormat format);

// The same piece appended to out, for a loop that shows many bytes at once.
void AppendReceivedByte(std::string& out, std::uint8_t value, DisplayFormat format);
