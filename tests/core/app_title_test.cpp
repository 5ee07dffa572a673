/*
 * Checks two text helpers, each with a table of named rows that a parameterized test runs one by
 * one: the title made from a program's path, and the final period added to an error message. A new
 * case needs only a new row, whose name must be unique within its table and made of letters,
 * digits and underscores, since it becomes part of the test's name.
 */
#include "core/app_title.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TitleCase {
  const char* name;
  std::string path;
  std::string title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, NamesTheApplication) {
  EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

// The folder goes first, then everything from the first period, then the case is folded:
// "/usr/bin/SERIVOX.exe" gives "SERIVOX.exe", "SERIVOX" and at last "Serivox". The non-ASCII
// literal is split because B and C are hexadecimal digits and would otherwise extend the \x84
// escape.
const TitleCase kTitles[] = {
    {"plain_name_keeps_first_letter", "/usr/bin/serivox", "serivox"},
    {"upper_case_lowered_after_first", "/usr/bin/SERIVOX.exe", "Serivox"},
    {"cut_before_first_period", "/opt/My.App.v2", "My"},
    {"period_in_folder_ignored", "/home/a.b/Serivox", "Serivox"},
    {"no_folder", "SeriVox", "Serivox"},
    {"starts_with_period", "/tmp/.Hidden", ""},
    {"non_ascii_bytes_kept",
     "/x/\xC3\x84"
     "BC",
     "\xC3\x84"
     "bc"},
#ifdef _WIN32
    {"windows_folders", "C:\\Program Files\\Serivox\\SERIVOX.EXE", "Serivox"},
    {"windows_mixed_separators", "C:/Tools\\sub.dir/SeriVox.exe", "Serivox"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTest, ::testing::ValuesIn(kTitles),
                         [](const auto& row) { return std::string(row.param.name); });

struct BoxTextCase {
  const char* name;
  std::string message;
  std::string text;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxTextTest, AppendsPeriodAfterCodesAboveIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().text);
}

// What counts is whether the last byte is above the period, 0x2E: "/" is 0x2F and gets one, "-" is
// 0x2D and does not. The comparison has to be unsigned, or 0xE9 and 0x80 would be negative where
// char is signed and get none.
const BoxTextCase kBoxTexts[] = {
    {"empty_stays_empty", "", ""},
    {"letter", "Abc", "Abc."},
    {"digit", "Read error (5), 9", "Read error (5), 9."},
    {"question_mark", "Why?", "Why?."},
    {"colon", "Cause:", "Cause:."},
    {"slash_is_above_period", "a/", "a/."},
    {"period", "Done.", "Done."},
    {"exclamation", "Stop!", "Stop!"},
    {"closing_parenthesis", "List index out of bounds (0)", "List index out of bounds (0)"},
    {"comma", "a,", "a,"},
    {"minus_is_below_period", "a-", "a-"},
    {"blank", "a ", "a "},
    {"latin1_letter_is_above", "Caf\xE9", "Caf\xE9."},
    {"byte_128", "\x80", "\x80."},
};

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTextTest, ::testing::ValuesIn(kBoxTexts),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
