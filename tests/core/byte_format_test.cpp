/*
 * Checks how a byte is inverted and how a received byte is written as a character, a decimal field
 * or a hexadecimal field. Fixed values pin the exact results, and loops over all 256 bytes check
 * the properties that must hold everywhere.
 */
#include "core/byte_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(InvertByte, ComplementsAndUndoesItself) {
  EXPECT_EQ(InvertByte(0), 255);
  EXPECT_EQ(InvertByte(65), 190);
  EXPECT_EQ(InvertByte(255), 0);
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  // For 65, 0x41, the inverse is 190, 0xBE, and the two XOR to 0xFF.
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    EXPECT_EQ(InvertByte(InvertByte(byte)), byte);
    EXPECT_EQ(InvertByte(byte) ^ byte, 0xFF) << v;
  }
}

struct NumCase {
  const char* name;
  int value;
  const char* field;
};

class FormatNumTest : public ::testing::TestWithParam<NumCase> {};

TEST_P(FormatNumTest, RightAlignsInFourCharacters) {
  const NumCase& c = GetParam();
  EXPECT_EQ(FormatReceivedByte(static_cast<std::uint8_t>(c.value), DisplayFormat::Num), c.field);
}

const NumCase kNumCases[] = {
    {"zero", 0, "   0"},         {"one_digit", 9, "   9"},        {"two_digits", 65, "  65"},
    {"largest_two", 99, "  99"}, {"smallest_three", 100, " 100"}, {"three_digits", 198, " 198"},
    {"largest", 255, " 255"},
};

INSTANTIATE_TEST_SUITE_P(Values, FormatNumTest, ::testing::ValuesIn(kNumCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FormatReceivedByte, EveryByteGivesOneCharacterOrAFieldThatReadsBack) {
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    EXPECT_EQ(FormatReceivedByte(byte, DisplayFormat::Char), std::string(1, static_cast<char>(v)));
    const std::string field = FormatReceivedByte(byte, DisplayFormat::Num);
    // An ASSERT, since the checks below index into the field and cut it up. stoi skips the leading
    // blanks, so " 198" reads back as 198.
    ASSERT_EQ(field.size(), 4u) << v;
    EXPECT_EQ(field[0], ' ') << v;
    EXPECT_EQ(std::stoi(field), v);
    // hexadecimal: a blank, "$" and two upper-case digits that read back
    const std::string hex = FormatReceivedByte(byte, DisplayFormat::Hex);
    ASSERT_EQ(hex.size(), 4u) << v;
    EXPECT_EQ(hex.substr(0, 2), " $") << v;
    EXPECT_EQ(std::stoi(hex.substr(2), nullptr, 16), v);
    // Reading back accepts either case, so the field is also compared with its upper-case copy:
    // 190 must be " $BE", and " $be" would fail only here.
    EXPECT_EQ(hex, [&] {
      std::string upper = hex;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return upper;
    }()) << v;
  }
}

}  // namespace
