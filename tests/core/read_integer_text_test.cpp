/*
 * Checks a reader of integer texts row by row: a text, the value read from it, and whether the
 * text as a whole was valid. The single test compares both results for invalid texts too, because
 * the reader still hands back a value then, such as 12 for 12a. Decimal texts and hex texts, with
 * $, x or 0x in front, share the table.
 */
#include "core/read_integer_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct ReadCase {
  const char* name;
  std::string text;
  int value;
  bool valid;
};

class ReadIntegerTextTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadIntegerTextTest, GivesValueAndValidity) {
  const ReadCase& c = GetParam();
  const IntegerReading reading = ReadIntegerText(c.text);
  EXPECT_EQ(reading.value, c.value) << "text \"" << c.text << "\"";
  EXPECT_EQ(reading.valid, c.valid) << "text \"" << c.text << "\"";
}

// Blanks in front are skipped, blanks behind make the text invalid. Hex is taken as a 32-bit
// pattern, so $FFFFFFFF is -1 and valid, while a decimal just past the range wraps and is invalid.
// Far longer texts give their leading digits: nine for 99999999999, eight for $100000000. The last
// row passes its length, 3, because a string made from the bare literal would end at the zero
// byte.
const ReadCase kCases[] = {
    // The time-out field texts.
    {"plain", "250", 250, true},
    {"leading_blank", " 250", 250, true},
    {"trailing_blank", "250 ", 250, false},
    {"empty", "", 0, false},
    {"blanks_only", "   ", 0, false},
    {"negative", "-5", -5, true},
    {"plus_sign", "+5", 5, true},
    {"dollar_hex", "$FA", 250, true},
    {"x_hex_leading_zeros", "x00fa", 250, true},
    {"upper_0X_hex", "0XFA", 250, true},
    {"lower_0x_hex", "0xfa", 250, true},
    {"sign_before_hex_prefix", "-$FA", 0, false},
    {"largest", "2147483647", INT_MAX, true},
    {"one_past_largest_wraps", "2147483648", INT_MIN, false},
    {"smallest", "-2147483648", INT_MIN, true},
    {"one_below_smallest_wraps", "-2147483649", INT_MAX, false},
    {"hex_all_ones_is_minus_one", "$FFFFFFFF", -1, true},
    {"hex_top_bit", "$80000000", INT_MIN, true},
    {"exponent_not_read", "1e3", 1, false},
    {"trailing_letter", "12a", 12, false},
    // Invalid texts still give what was read, without the sign.
    {"negative_trailing_letter", "-12a", 12, false},
    {"lone_minus", "-", 0, false},
    {"lone_plus", "+", 0, false},
    {"lone_dollar", "$", 0, false},
    {"lone_0x", "0x", 0, false},
    {"hex_nine_significant_digits", "$100000000", 0x10000000, false},
    {"hex_leading_zeros_do_not_count", "$000000000FFFFFFFF", -1, true},
    {"decimal_far_too_long", "99999999999", 999999999, false},
    {"negative_far_too_long", "-99999999999", 999999999, false},
    {"tab_in_front", "\t5", 0, false},
    {"blank_after_sign", "- 5", 0, false},
    {"two_signs", "--5", 0, false},
    {"hex_stops_at_non_digit", "$1G", 1, false},
    {"hex_trailing_blank", "$10 ", 16, false},
    {"hex_after_blanks", "  $10", 16, true},
    {"leading_zeros", "0500", 500, true},
    {"zero", "0", 0, true},
    {"minus_zero", "-0", 0, true},
    {"latin1_superscript_one_is_no_digit", "\xB9", 0, false},
    {"arabic_indic_digit_is_no_digit", "\xD9\xA3", 0, false},
    {"zero_byte_inside", std::string("1\0002", 3), 1, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, ReadIntegerTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
