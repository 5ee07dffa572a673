#pragma once
// The steps that several handlers share: hand a list position to the serial component of Form1.
// A position outside the procedure's range, -1 (65535) included, changes nothing and says nothing.
#include <cstdint>
#include <string>

#include "port/read_integer_text.h"

class ComboList;

void ApplyPortNumber();
void ApplyBaudrate(std::uint16_t position);
void ApplyDatabits(std::uint16_t position);
void ApplyStopbits(std::uint16_t position);
void ApplyParity(std::uint16_t position);

// A list's position as the procedures take it: none selected (-1) arrives as 65535.
[[nodiscard]] std::uint16_t ListPosition(const ComboList& list);

// The time-out a field's text stands for: its value when the whole text is a number, else 1000
// (and valid false).
[[nodiscard]] IntegerReading TimeoutFromText(const std::string& text);
