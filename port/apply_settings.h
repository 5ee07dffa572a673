#pragma once
// The steps that several handlers share: hand a list position to the serial component of Form1.
// A position outside the procedure's range, -1 (65535) included, changes nothing and says nothing.
#include <cstdint>

void ApplyPortNumber();
void ApplyBaudrate(std::uint16_t position);
void ApplyDatabits(std::uint16_t position);
void ApplyStopbits(std::uint16_t position);
void ApplyParity(std::uint16_t position);
