/*
 * Checks how text typed for sending becomes bytes, and how those bytes are then complemented.
 * ConvertTransmitText replaces a number in parentheses by one byte and passes other characters
 * through; InvertTransmitText works on text already converted. Tables cover the reading of a
 * single group, whole texts and the complement, while separate tests cover long texts, random
 * bytes and a view into a larger buffer.
 */
#include "core/transmit_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Builds a string from byte values, so that zero and values above 127 can be written as plain
// numbers; each must be within 0 to 255 to stand for itself.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The byte one group gives, by the text between its parentheses; the number reading decides.
struct GroupCase {
  const char* name;
  std::string inside;
  int byte;
};

class TransmitGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(TransmitGroupTest, GivesLowEightBitsOfTheNumber) {
  const GroupCase& c = GetParam();
  // Comparing whole strings also checks the length: a group gives exactly one byte, even when it
  // is empty or holds no number.
  EXPECT_EQ(ConvertTransmitText("(" + c.inside + ")"), Bytes({c.byte})) << "(" << c.inside << ")";
}

// Numbers keep their low eight bits: 300 - 256 is 44, 1000 - 768 is 232, and -5 + 256 is 251.
// Reading stops at the first character that does not fit, so "12a" gives 12 and "abc" gives 0. A
// minus sign counts only if the whole text is a valid number: "-5" gives 251 but "-5x" gives 5.
// The zero byte needs an explicit length, as a bare literal would end before it.
const GroupCase kGroups[] = {
    {"nothing", "", 0},
    {"decimal", "198", 198},
    {"blank_before", " 65", 65},
    {"blank_after", "65 ", 65},
    {"digits_then_letter", "12a", 12},
    {"letters", "abc", 0},
    {"wraps_at_256", "256", 0},
    {"three_hundred", "300", 44},
    {"thousand", "1000", 232},
    {"minus_one", "-1", 255},
    {"minus_five", "-5", 251},
    {"plus_seven", "+7", 7},
    {"leading_zeros", "007", 7},
    {"dollar_hex", "$41", 65},
    {"x_hex", "x41", 65},
    {"upper_X_hex", "X41", 65},
    {"zero_x_hex", "0x41", 65},
    {"zero_upper_X_hex", "0X41", 65},
    {"hex_ff", "$ff", 255},
    {"lone_dollar", "$", 0},
    {"lone_0x", "0x", 0},
    {"sign_before_hex", "-$41", 0},
    {"negative_then_letter", "-5x", 5},
    {"line_break_inside", "6\r\n5", 6},
    {"zero_byte_inside", std::string("\0", 1), 0},
};

INSTANTIATE_TEST_SUITE_P(Groups, TransmitGroupTest, ::testing::ValuesIn(kGroups),
                         [](const auto& row) { return std::string(row.param.name); });

struct ConvertCase {
  const char* name;
  std::string text;
  std::string converted;
};

class ConvertTransmitTextTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTransmitTextTest, Converts) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(ConvertTransmitText(c.text), c.converted);
}

// In "(1)((2" the first group is converted before the unclosed part begins, so one text can hold
// both a converted byte and parentheses sent literally.
const ConvertCase kConversions[] = {
    {"starting_line", "ab(0)(1)fg", Bytes({97, 98, 0, 1, 102, 103})},
    {"two_lines", "A\r\nB", Bytes({65, 13, 10, 66})},
    {"two_groups_in_a_row", "(65)(66)", "AB"},
    {"text_and_group", "ABC (198)", Bytes({65, 66, 67, 32, 198})},
    {"stray_closing_parenthesis", "a)b", "a)b"},
    // The number text "(65" is invalid from its first character; the second ")" is ordinary.
    {"nested", "((65))", Bytes({0, 41})},
    {"zero_byte_passes", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"high_bytes_pass", "\xFF(255)\x80", "\xFF\xFF\x80"},
    // A "(" that no ")" closes goes out as it is, with everything after it.
    {"unclosed_alone", "(", "("},
    {"unclosed_at_end", "ab(12", "ab(12"},
    {"unclosed_after_group", "(65)x(66", "Ax(66"},
    {"unclosed_after_stray_close", "a)(b", "a)(b"},
    {"unclosed_before_more_opens", "(1)((2", Bytes({1, '(', '(', '2'})},
};

INSTANTIATE_TEST_SUITE_P(Texts, ConvertTransmitTextTest, ::testing::ValuesIn(kConversions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConvertTransmitText, GroupsBeyondSixteenBitPositionsConvert) {
  // The groups open at positions 70000 and 140004, both beyond 65535, so a position kept in 16
  // bits would wrap and miss them.
  const std::string plain(70000, 'a');
  EXPECT_EQ(ConvertTransmitText(plain + "(66)" + plain + "(67)"), plain + "B" + plain + "C");
}

TEST(ConvertTransmitText, TextWithoutOpeningParenthesisPassesUnchanged) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> length(0, 300);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      char c = static_cast<char>(byte(random));
      // Without an opening parenthesis no group can start, which makes the input itself the
      // expected result. Closing ones become slightly more frequent instead.
      text.push_back(c == '(' ? ')' : c);
    }
    ASSERT_EQ(ConvertTransmitText(text), text);
  }
}

struct InvertCase {
  const char* name;
  std::string converted;
  std::string inverted;
};

class InvertTransmitTextTest : public ::testing::TestWithParam<InvertCase> {};

TEST_P(InvertTransmitTextTest, ComplementsAllButTheLastTwo) {
  const InvertCase& c = GetParam();
  EXPECT_EQ(InvertTransmitText(c.converted), c.inverted);
}

// Each byte kept becomes 255 minus itself, so 65, 66, 67 give 190, 189, 188, and the final 32 and
// 198 are dropped. Three bytes are the shortest input that gives any output.
const InvertCase kInversions[] = {
    {"text_and_group", Bytes({65, 66, 67, 32, 198}), Bytes({190, 189, 188})},
    {"zero_and_255", Bytes({0, 255, 1, 2}), Bytes({255, 0})},
    {"three_bytes", "abc", Bytes({158})},
    {"two_bytes_give_nothing", Bytes({1, 2}), ""},
    {"one_byte_gives_nothing", "A", ""},
    {"empty_gives_nothing", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Texts, InvertTransmitTextTest, ::testing::ValuesIn(kInversions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(InvertTransmitText, OneByteReadsNothingOutsideIt) {
  // A view of one byte inside a longer buffer: nothing beyond it may show up.
  const std::string buffer = "Zqrs";
  // One byte less the two dropped is below zero; as an unsigned length that would wrap to a huge
  // count, and complements of q, r and s would appear in the result.
  EXPECT_EQ(InvertTransmitText(std::string_view(buffer).substr(0, 1)), "");
}

}  // namespace
