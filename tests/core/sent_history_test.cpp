// The sent texts stepped through as a shell's commands: back, forward, the draft, the limit.
#include "core/sent_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HistoryCase {
  const char* name;
  std::vector<std::string> sent;
  std::string steps;               // 'u' Ctrl+Up, 'd' Ctrl+Down, from the draft "draft"
  std::vector<std::string> shown;  // what each step gives, "-" for nothing
};

class SentHistoryTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(SentHistoryTest, StepsAsAShellDoes) {
  const HistoryCase& c = GetParam();
  SentHistory history;
  for (const std::string& text : c.sent) history.Add(text);
  std::string window = "draft";
  std::vector<std::string> shown;
  for (const char step : c.steps) {
    const auto text = step == 'u' ? history.Older(window) : history.Newer();
    shown.push_back(text ? *text : "-");
    if (text) window = *text;
  }
  EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SentHistoryTest,
    ::testing::Values(
        HistoryCase{"NothingSent", {}, "ud", {"-", "-"}},
        HistoryCase{"BackToTheOldestAndNoFurther", {"a", "b", "c"}, "uuuu", {"c", "b", "a", "-"}},
        HistoryCase{"ForwardEndsAtTheDraft", {"a", "b"}, "uuddd", {"b", "a", "b", "draft", "-"}},
        HistoryCase{"NotSteppingForwardGivesNothing", {"a"}, "d", {"-"}},
        HistoryCase{"TheSameTextTwiceIsKeptOnce", {"a", "b", "b"}, "uuu", {"b", "a", "-"}},
        HistoryCase{"EmptyTextsAndBreaksAsSent", {"", "x\r\ny"}, "uu", {"x\r\ny", ""}}),
    [](const ::testing::TestParamInfo<HistoryCase>& row) { return std::string(row.param.name); });

TEST(SentHistoryTest, KeepsTheLastHundredAndASendEndsTheStepping) {
  SentHistory history;
  for (int i = 0; i < 150; ++i) history.Add(std::to_string(i));
  std::string oldest;
  while (const auto text = history.Older("")) oldest = *text;
  EXPECT_EQ(oldest, std::to_string(150 - SentHistory::Most));
  history.Add("new");
  EXPECT_EQ(history.Newer(), std::nullopt);
  EXPECT_EQ(history.Older("typed"), "new");
  EXPECT_EQ(history.Newer(), "typed");
}

struct BoundCase {
  const char* name;
  std::vector<std::size_t> sent;  // the sizes of the texts sent, each text of its own
  std::vector<std::size_t> kept;  // the sizes kept, newest first
};

class SentHistoryBound : public ::testing::TestWithParam<BoundCase> {};

// A big paste is sent but not kept, and the history never holds more than a megabyte.
TEST_P(SentHistoryBound, KeepsNoBigTextAndAMegabyteAtMost) {
  const BoundCase& c = GetParam();
  SentHistory history;
  for (std::size_t i = 0; i < c.sent.size(); ++i)
    history.Add(std::string(c.sent[i], static_cast<char>('a' + i % 26)));
  std::vector<std::size_t> kept;
  while (const auto text = history.Older("")) kept.push_back(text->size());
  EXPECT_EQ(kept, c.kept);
  EXPECT_LE(history.Bytes(), SentHistory::MostBytes);
}

constexpr std::size_t kLong = SentHistory::LongestKept;
constexpr std::size_t kPaste = std::size_t{4} << 20;
constexpr std::size_t kSixtyKb = std::size_t{60} * 1024;

INSTANTIATE_TEST_SUITE_P(
    Table, SentHistoryBound,
    ::testing::Values(
        BoundCase{"ATextAtTheLimitIsKept", {kLong}, {kLong}},
        BoundCase{"ATextOverTheLimitIsSentButNotKept", {10, kLong + 1, 20}, {20, 10}},
        BoundCase{"TwentyFiveBigPastesKeepNothing", std::vector<std::size_t>(25, kPaste), {}},
        // 17 texts of 60 KB fit in a megabyte, 18 do not
        BoundCase{"TheOldestGoBeyondAMegabyte", std::vector<std::size_t>(20, kSixtyKb),
                  std::vector<std::size_t>(17, kSixtyKb)}),
    [](const ::testing::TestParamInfo<BoundCase>& row) { return std::string(row.param.name); });

}  // namespace
