/*
 * Compile-time texts for five lists, with a zero-based default position for each; a default is an
 * index into its array, so reordering or inserting entries can change what it selects.
 */
#pragma once
// The entries of the five line-setting lists, by position, and their defaults.
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 4> kPortEntries{"COM1", "COM2", "COM3", "COM4"};
inline constexpr std::array<std::string_view, 15> kBaudEntries{
    "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
    "57600", "115200", "128000", "256000"};
inline constexpr std::array<std::string_view, 5> kDatabitsEntries{"4", "5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 3> kStopbitsEntries{"1", "1,5", "2"};
inline constexpr std::array<std::string_view, 5> kParityEntries{"None", "Odd", "Even", "Mark", "Space"};

inline constexpr int kPortDefault = 0;
inline constexpr int kBaudDefault = 0;
// Position 4 is the fifth entry, "8"; the zeros pick COM1, 110, 1 and None.
inline constexpr int kDatabitsDefault = 4;
inline constexpr int kStopbitsDefault = 0;
inline constexpr int kParityDefault = 0;
