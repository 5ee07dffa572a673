// Finding text in what the receive window shows: direction, going round, smart case, the fields
// shown for Num, and matches across the pieces a search is made in.
#include "core/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "core/receive_text.h"

namespace {

constexpr std::size_t kNone = std::string::npos;

TextSearch::Fold AsciiFold() {
  TextSearch::Fold fold = TextSearch::IdentityFold();
  for (int ch = 'A'; ch <= 'Z'; ++ch)
    fold[static_cast<std::size_t>(ch)] = static_cast<unsigned char>(ch - 'A' + 'a');
  return fold;
}

std::size_t Find(const ReceiveText& text, const std::string& needle, std::size_t from,
                 bool backward, std::size_t slice = 7) {
  TextSearch search;
  search.Start(text, needle, from, backward, AsciiFold());
  while (search.Step(slice) == TextSearch::Result::Searching) {
  }
  return search.State() == TextSearch::Result::Found ? search.Match().first : kNone;
}

struct SearchCase {
  const char* name;
  std::string needle;
  std::size_t from;
  bool backward;
  std::size_t found;
};

class TextSearchTest : public ::testing::TestWithParam<SearchCase> {};

// "abc ABC abc\r\n" as characters, then 65 and 198 as Num fields and 198 as a Hex field
TEST_P(TextSearchTest, FindsInWhatIsShown) {
  const SearchCase& c = GetParam();
  ReceiveText text;
  text.Append("abc ABC abc\r\n");
  text.Append("A\xc6", DisplayFormat::Num);
  text.Append("\xc6", DisplayFormat::Hex);
  ASSERT_EQ(text.Bytes(0, text.Size()), "abc ABC abc\r\n  65 198 $C6");
  EXPECT_EQ(Find(text, c.needle, c.from, c.backward), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextSearchTest,
    ::testing::Values(SearchCase{"LowerCaseFindsEitherCase", "abc", 1, false, 4},
                      SearchCase{"CapitalFindsOnlyItsCase", "ABC", 5, false, 4},
                      SearchCase{"MixedCaseIsExact", "aBc", 0, false, kNone},
                      SearchCase{"FromAMatchFindsIt", "abc", 4, false, 4},
                      SearchCase{"GoesRoundToTheBeginning", "abc", 9, false, 0},
                      SearchCase{"BackwardsFindsTheOneBefore", "abc", 8, true, 4},
                      SearchCase{"BackwardsGoesRoundToTheEnd", "abc", 0, true, 8},
                      SearchCase{"BackwardsFromTheEnd", "abc", 1000, true, 8},
                      SearchCase{"BackwardsGoesRoundToAMatchEndingTheText", "$c6", 1, true, 22},
                      SearchCase{"NumFieldAsShown", " 198", 0, false, 17},
                      SearchCase{"DecimalDigitsAcrossFields", "65 1", 0, false, 15},
                      SearchCase{"HexFieldAsShown", "$c6", 0, false, 22},
                      SearchCase{"LineBreakCharacters", "c\r\n ", 0, false, 10},
                      SearchCase{"Missing", "abd", 3, false, kNone},
                      SearchCase{"Empty", "", 0, false, kNone},
                      SearchCase{"LongerThanTheText", std::string(100, 'a'), 0, false, kNone},
                      SearchCase{"TheWholeText", "abc abc abc\r\n  65 198 $c6", 3, true, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& row) { return std::string(row.param.name); });

TEST(TextSearchTest, MatchesStraddlingPiecesAndBlocksAreFoundAsAPlainSearchFindsThem) {
  // random text over a few letters, in blocks of the store and pieces of the search
  std::mt19937 random(7);
  std::string bytes(ReceiveText::BlockSize + 3 * TextSearch::ChunkChars + 123, 'a');
  for (char& ch : bytes) ch = static_cast<char>('a' + random() % 3);
  ReceiveText text;
  for (std::size_t at = 0; at < bytes.size(); at += 100000)
    text.Append(std::string_view(bytes).substr(at, 100000));
  for (const std::size_t at :
       {TextSearch::ChunkChars - 2, ReceiveText::BlockSize - 3, 3 * TextSearch::ChunkChars - 1})
    bytes.replace(at, 6, "xyzzyx");
  ReceiveText marked;
  marked.Append(bytes);
  for (const std::size_t from : {std::size_t{0}, TextSearch::ChunkChars, bytes.size() - 1}) {
    for (const bool backward : {false, true}) {
      std::size_t expected =
          backward ? bytes.rfind("xyzzyx", from - 1) : bytes.find("xyzzyx", from);
      if (expected == kNone) expected = backward ? bytes.rfind("xyzzyx") : bytes.find("xyzzyx");
      EXPECT_EQ(Find(marked, "xyzzyx", from, backward, 1000), expected) << from << backward;
    }
  }
  EXPECT_EQ(Find(text, "xyzzyx", 0, false, 1000), kNone);
}

TEST(TextSearchTest, ASliceExaminesAboutWhatItIsGiven) {
  ReceiveText text;
  text.Append(std::string(10 * TextSearch::ChunkChars, 'a'));
  TextSearch search;
  search.Start(text, "b", 0, false, AsciiFold());
  std::size_t steps = 0;
  while (search.Step(TextSearch::ChunkChars) == TextSearch::Result::Searching) ++steps;
  EXPECT_EQ(search.State(), TextSearch::Result::NotFound);
  EXPECT_GE(steps, 9u);
}

// Needles that almost match everywhere: each step's work stays within twice the characters it was
// given plus the needle's length, and the one match is found going round from just past it.
struct WorstCase {
  const char* name;
  std::string background;  // repeated to fill the text
  std::string needle;
};

// 1,023 of run and then last, or first and then 1,023 of run: made in place, as GCC 12 takes some
// joins of a literal and a string for overlapping copies
std::string RunThen(char run, char last) {
  std::string bytes(1024, run);
  bytes.back() = last;
  return bytes;
}
std::string ThenRun(char first, char run) {
  std::string bytes(1024, run);
  bytes.front() = first;
  return bytes;
}

class TextSearchWorstCaseTest : public ::testing::TestWithParam<WorstCase> {};

TEST_P(TextSearchWorstCaseTest, EachStepIsBoundedByTheCharactersItIsGiven) {
  const WorstCase& c = GetParam();
  std::string bytes;
  while (bytes.size() < 3 * TextSearch::ChunkChars + 777) bytes += c.background;
  const std::size_t at = 2 * TextSearch::ChunkChars + 2;  // even, as the periodic rows need
  bytes.replace(at, c.needle.size(), c.needle);
  ReceiveText text;
  text.Append(bytes);
  for (const std::size_t chars : {std::size_t{1000}, TextSearch::ChunkChars}) {
    for (const bool backward : {false, true}) {
      TextSearch search;
      // the match is the last one reached: forwards from past it, backwards from it
      search.Start(text, c.needle, backward ? at : at + 1, backward, AsciiFold());
      std::size_t most = 0;
      std::size_t steps = 0;
      while (search.State() == TextSearch::Result::Searching) {
        const std::size_t before = search.Work();
        search.Step(chars);
        most = std::max(most, search.Work() - before);
        ++steps;
      }
      ASSERT_EQ(search.State(), TextSearch::Result::Found) << chars << backward;
      EXPECT_EQ(search.Match().first, at) << chars << backward;
      EXPECT_LE(most, 2 * chars + c.needle.size()) << chars << backward;
      EXPECT_GE(steps, bytes.size() / chars - 1) << chars << backward;  // read nearly all of it
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextSearchWorstCaseTest,
    ::testing::Values(WorstCase{"ManyAThenB", "a", RunThen('a', 'b')},
                      WorstCase{"BThenManyA", "a", ThenRun('b', 'a')},
                      WorstCase{"ManyAThenBOverRunsEndedByC", RunThen('a', 'c'), RunThen('a', 'b')},
                      WorstCase{"Periodic", "ab",
                                [] {
                                  std::string needle;
                                  while (needle.size() < 1022) needle += "ab";
                                  return needle + "ac";
                                }()}),
    [](const ::testing::TestParamInfo<WorstCase>& row) { return std::string(row.param.name); });

}  // namespace
