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

}  // namespace
