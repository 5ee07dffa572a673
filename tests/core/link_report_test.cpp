// The line a loopback test ends with: every figure in its place, "-" for what was not measured.
#include "core/link_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineCase {
  const char* name;
  LinkFigures figures;
  const char* line;
};

// Sorted, the latencies are 1, 2, 3 and 9.5, and the expected line prints 1.00/2.00/9.50/9.50: the
// second figure is the lower of the middle two, not their mean of 2.5. 11519 bytes in 1.0 s out of
// a possible 11520 is 99.99 percent, which rounds to 100.0.
LinkFigures Measured() {
  LinkFigures f;
  f.sent = 11520;
  f.counts = {.received = 11519, .right = 11500, .wrong = 19, .lost = 1};
  f.latenciesMs = {3.0, 1.0, 2.0, 9.5};  // in any order
  f.seconds = 1.0;
  f.lineBytesPerSecond = 11520;
  // overrun and bufferOverrun are printed as one figure: 1 + 2 gives overrun=3.
  f.errors =
      LineErrorCounts{.frame = 4, .parity = 2, .overrun = 1, .bufferOverrun = 2, .breaks = 1};
  return f;
}

// Latencies and error counts left unset turn into dashes, while the received count and the rate
// are printed as 0.
LinkFigures Unmeasured() {
  LinkFigures f;
  f.sent = 5;
  f.lineBytesPerSecond = 960;
  return f;
}

LinkFigures WithCounts(const PatternCounts& counts) {
  LinkFigures f;
  f.sent = counts.received;
  f.counts = counts;
  return f;
}

class LinkLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinkLineTest, SaysEachFigure) {
  EXPECT_EQ(FormatLinkLine(GetParam().figures), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkLineTest,
    ::testing::Values(
        LineCase{"Measured", Measured(),
                 "link: sent=11520 received=11519 wrong=19 lost=1 latency_ms=1.00/2.00/9.50/9.50 "
                 "rate_Bps=11519 efficiency=100.0% frame=4 parity=2 overrun=3 break=1"},
        LineCase{"NothingTimedNorCounted", Unmeasured(),
                 "link: sent=5 received=0 wrong=0 lost=0 latency_ms=-/-/-/- rate_Bps=0 "
                 "efficiency=0.0% frame=- parity=- overrun=- break=-"}),
    [](const auto& row) { return std::string(row.param.name); });

// A character takes a start bit, the data bits, a parity bit if there is one, and the stop bits: 1
// + 7 + 1 + 2 = 11 for 7E2.
TEST(LinkLineTest, BitsPerCharacterAndCleanness) {
  EXPECT_EQ(BitsPerCharacter(8, false, 1), 10);  // 8N1
  EXPECT_EQ(BitsPerCharacter(7, true, 2), 11);   // 7E2
  EXPECT_EQ(BitsPerCharacter(5, false, 1.5), 7.5);
  EXPECT_TRUE(LinkIsClean(WithCounts({.received = 3, .right = 3})));
  EXPECT_FALSE(LinkIsClean(Measured()));
  EXPECT_FALSE(LinkIsClean(WithCounts({.received = 1, .extra = 1})));
}

}  // namespace
