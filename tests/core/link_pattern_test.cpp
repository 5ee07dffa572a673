// The loopback pattern's checker: what came back against what went out, in pieces of any size.
#include "core/link_pattern.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

constexpr std::uint64_t kSent = 1000;

struct CheckCase {
  const char* name;
  std::function<std::string(std::string)> line;  // what the line makes of the pattern sent
  PatternCounts counts;                          // received is filled in from the bytes
};

std::string Flip(const std::string& bytes, std::size_t at) {
  return bytes.substr(0, at) + static_cast<char>(bytes.at(at) ^ 0x10) + bytes.substr(at + 1);
}

// garbage that never fits the pattern: sixteen zero bits in a row are not in it
std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

const CheckCase kCases[] = {
    {"AllRight", [](std::string s) { return s; }, {.right = 1000}},
    {"OneWrongByte",
     [](const std::string& s) { return Flip(s, 500); },
     {.right = 999, .wrong = 1, .resyncs = 1}},
    {"WrongBytesApart",
     [](const std::string& s) { return Flip(Flip(s, 100), 700); },
     {.right = 998, .wrong = 2, .resyncs = 2}},
    {"OneLostByte",
     [](std::string s) { return s.erase(500, 1); },
     {.right = 999, .lost = 1, .resyncs = 1}},
    {"LostRun",
     [](std::string s) { return s.erase(300, 100); },
     {.right = 900, .lost = 100, .resyncs = 1}},
    {"DuplicatedByte",
     [](std::string s) { return s.insert(500, 1, s[500]); },
     {.right = 1000, .extra = 1, .resyncs = 1}},
    {"RepeatedRun",
     [](std::string s) { return s.insert(500, s.substr(480, 20)); },
     {.right = 1000, .extra = 20, .resyncs = 1}},
    {"NoiseInsertedAndTheStreamShifted",
     [](std::string s) { return s.insert(500, Zeros(3)); },
     {.right = 1000, .extra = 3, .resyncs = 1}},
    {"ChangedRunLongerThanTheLookAhead",
     [](std::string s) { return s.replace(500, 100, Zeros(100)); },
     {.right = 900, .wrong = 100, .resyncs = 1}},
    {"LostTail",
     [](const std::string& s) { return s.substr(0, 900); },
     {.right = 900, .lost = 100}},
    {"WrongLastByte",
     [](const std::string& s) { return Flip(s, 999); },
     {.right = 999, .wrong = 1}},
    {"NothingCameBack", [](const std::string&) { return std::string(); }, {.lost = 1000}},
};

class PatternCheckerTest : public ::testing::TestWithParam<std::tuple<CheckCase, std::size_t>> {};

// The same counts whatever the pieces the bytes come in.
TEST_P(PatternCheckerTest, CountsWhatTheLineDid) {
  const auto& [c, piece] = GetParam();
  const std::string received = c.line(PatternBytes(0, kSent));
  PatternChecker checker;
  for (std::size_t at = 0; at < received.size(); at += piece)
    checker.Feed(std::string_view(received).substr(at, piece));
  checker.Finish(kSent);
  PatternCounts expected = c.counts;
  expected.received = received.size();
  const PatternCounts& got = checker.Counts();
  EXPECT_EQ(got, expected) << "right " << got.right << " wrong " << got.wrong << " lost "
                           << got.lost << " extra " << got.extra << " resyncs " << got.resyncs;
  EXPECT_EQ(checker.Position(), kSent);
}

INSTANTIATE_TEST_SUITE_P(Table, PatternCheckerTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(1, 7, 4096)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "InPiecesOf" +
                                  std::to_string(std::get<1>(row.param));
                         });

// The first difference is where the first changed byte stood, with the pattern and what came back
// from there on; a stream that continues past the pattern's period is still followed.
TEST(PatternCheckerTest, FirstDifferenceAndALongStream) {
  constexpr std::uint64_t kLong = 3 * kPatternPeriod + 5;
  PatternChecker checker;
  checker.Feed(Flip(PatternBytes(0, kLong), 0x1a));
  checker.Finish(kLong);
  EXPECT_EQ(checker.Counts().wrong, 1U);
  EXPECT_EQ(checker.Counts().right, kLong - 1);
  ASSERT_TRUE(checker.FirstDifference());
  const PatternDifference& first = *checker.FirstDifference();
  EXPECT_EQ(first.position, 0x1aU);
  EXPECT_EQ(first.sent, PatternBytes(0x1a, 16));
  EXPECT_EQ(first.received, Flip(PatternBytes(0x1a, 16), 0));
  const std::string shown = FormatDifference(first);
  EXPECT_EQ(shown.rfind("sent      0000001a  ", 0), 0U) << shown;
  EXPECT_NE(shown.find("\nreceived  0000001a  "), std::string::npos) << shown;

  PatternChecker clean;
  clean.Feed(PatternBytes(0, kLong));
  clean.Finish(kLong);
  EXPECT_FALSE(clean.FirstDifference());
}

}  // namespace
