#include "core/plot_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/plot_store.h"

// Failures show each value as name=number, the number in the shortest text that reads back as
// it (two that differ in the last bit print differently).
static void PrintTo(const PlotValue& value, std::ostream* out) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value.value).ptr;
  *out << value.name << "=" << std::string_view(text.data(), end);
}

namespace {

struct LineCase {
  const char* name;
  std::string line;
  std::vector<PlotValue> values;
};

// A failing row is named with its line.
void PrintTo(const LineCase& row, std::ostream* out) {
  *out << row.name << ": \"" << row.line << "\"";
}

class ParsePlotLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParsePlotLineTest, GivesNamedValues) {
  const LineCase& c = GetParam();
  EXPECT_EQ(ParsePlotLine(c.line), c.values) << c.name << ": \"" << c.line << "\"";
}

const LineCase kLines[] = {
    {"names_by_equals", "T=22.4 V=3.31", {{"T", 22.4}, {"V", 3.31}}},
    {"names_by_colon", "T:22.4;V:3.31", {{"T", 22.4}, {"V", 3.31}}},
    {"name_then_blank", "temp: 22.4  hum= 40", {{"temp", 22.4}, {"hum", 40}}},
    {"positions_by_comma", "512,498,-7", {{"1", 512}, {"2", 498}, {"3", -7}}},
    {"positions_by_blanks_and_tabs", " 1\t2  3 ", {{"1", 1}, {"2", 2}, {"3", 3}}},
    {"positions_by_semicolon", "1;;2", {{"1", 1}, {"2", 2}}},
    {"mixed_names_and_positions", "a=1 7 b=2", {{"a", 1}, {"2", 7}, {"b", 2}}},
    {"signs", "+5 -0.25 -.5", {{"1", 5}, {"2", -0.25}, {"3", -0.5}}},
    {"decimals", "5. .5 0.125", {{"1", 5}, {"2", 0.5}, {"3", 0.125}}},
    {"exponents", "1e3 2.5E-2 -4e+1", {{"1", 1000}, {"2", 0.025}, {"3", -40}}},
    {"junk_skipped_without_place", "hello 3 ok 4", {{"1", 3}, {"2", 4}}},
    {"number_with_unit_is_junk", "22.4C 7", {{"1", 7}}},
    {"malformed_numbers",
     "1.2.3 --5 +-5 e5 5e 5e+ . - 0x1F nan inf 1e999 1,5",
     {{"1", 1}, {"2", 5}}},
    {"name_of_junk_gives_nothing", "T=abc V=2", {{"V", 2}}},
    {"empty_name_is_positional", "=5", {{"1", 5}}},
    {"lone_name_before_junk", "T= x 3", {{"1", 3}}},
    {"no_number", "hello world", {}},
    {"empty", "", {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, ParsePlotLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

// The lines a run of pieces makes, however the bytes are cut.
std::vector<std::string> Split(const std::vector<std::string>& pieces) {
  PlotLineSplitter splitter;
  std::vector<std::string> lines;
  for (const std::string& piece : pieces)
    splitter.Feed(piece, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

TEST(PlotLineSplitter, BreaksLinesAsTheReceiveWindowDoes) {
  const std::vector<std::string> lines = {"1", "2", "", "3", "4"};
  EXPECT_EQ(Split({"1\r\n2\n\n3\r4\n"}), lines);
  // a CR LF cut between two reads still ends one line only
  EXPECT_EQ(Split({"1\r", "\n2\n", "\n3\r", "4\r", "\n"}), lines);
  // byte by byte
  std::vector<std::string> bytes;
  for (const char c : std::string("1\r\n2\n\n3\r4\n")) bytes.emplace_back(1, c);
  EXPECT_EQ(Split(bytes), lines);
  // an unfinished line waits for its break
  EXPECT_EQ(Split({"12", "3"}), std::vector<std::string>{});
  EXPECT_EQ(Split({"12", "3\n"}), std::vector<std::string>{"123"});
}

TEST(PlotLineSplitter, DropsAnOverlongLineUpToItsBreak) {
  const std::string longest(PlotLineSplitter::kMaxPlotLine, '7');
  EXPECT_EQ(Split({longest + "\n1\n"}), (std::vector<std::string>{longest, "1"}));
  EXPECT_EQ(Split({longest, "7", std::string(100000, '8'), "\n2\n"}),
            std::vector<std::string>{"2"});
}

std::string Csv(const PlotStore& store) {
  std::string csv;
  store.WriteCsv([&](std::string_view piece) { csv += piece; });
  return csv;
}

TEST(PlotStore, KeepsRowsBySeriesInOrderOfFirstAppearance) {
  PlotStore store;
  store.Add(ParsePlotLine("T=22.4"), 10.0);
  store.Add(ParsePlotLine("nothing"), 10.1);  // no row
  store.Add(ParsePlotLine("V=3.31 T=22.5"), 10.25);
  store.Add(ParsePlotLine("V=3.3"), 11.5);
  ASSERT_EQ(store.SeriesCount(), 2U);
  EXPECT_EQ(store.SeriesName(0), "T");
  EXPECT_EQ(store.SeriesName(1), "V");
  EXPECT_EQ(store.RowCount(), 3U);
  EXPECT_TRUE(std::isnan(store.Value(1, 0)));
  EXPECT_EQ(store.Value(0, 1), 22.5);
  EXPECT_TRUE(std::isnan(store.Value(0, 2)));
  EXPECT_EQ(store.LastValue(0), 22.5);  // the last row had none: the one before counts
  EXPECT_EQ(store.LastValue(1), 3.3);
  EXPECT_EQ(Csv(store),
            "time_s,T,V\n"
            "0.000000,22.4,\n"
            "0.250000,22.5,3.31\n"
            "1.500000,,3.3\n");
}

TEST(PlotStore, DropsTheOldestRowsBeyondItsLimit) {
  PlotStore store(3);
  for (int i = 0; i < 5; ++i) store.Add({{"a", i * 1.0}}, i);
  store.Add({{"a", 5.0}, {"b", -1.0}}, 5);
  EXPECT_TRUE(store.Dropped());
  EXPECT_EQ(store.FirstRow(), 3U);
  EXPECT_EQ(Csv(store),
            "time_s,a,b\n"
            "3.000000,3,\n"
            "4.000000,4,\n"
            "5.000000,5,-1\n");
  // two series share a budget of four values: two rows are kept
  PlotStore shared(100, 4);
  for (int i = 0; i < 4; ++i) shared.Add({{"a", i * 1.0}, {"b", i * 2.0}}, i);
  EXPECT_EQ(shared.RowCount(), 2U);
  EXPECT_EQ(shared.Value(1, 3), 6.0);
}

TEST(PlotStore, SkipsSeriesBeyondTheLimit) {
  PlotStore store;
  std::vector<PlotValue> values;
  for (std::size_t i = 0; i <= PlotStore::kMaxSeries; ++i)
    values.push_back({std::to_string(i), 1.0});
  store.Add(values, 0);
  EXPECT_EQ(store.SeriesCount(), PlotStore::kMaxSeries);
  EXPECT_TRUE(store.SkippedSeries());
}

TEST(PlotStore, QuotesANameWithAQuote) {
  PlotStore store;
  store.Add(ParsePlotLine("a\"b=1"), 0);
  EXPECT_EQ(Csv(store), "time_s,\"a\"\"b\"\n0.000000,1\n");
}

TEST(PlotStore, SumsEachPixelColumn) {
  PlotStore store;
  // samples 0..9 at 0.1 s apart, value = sample number, sample 4 without a value
  for (int i = 0; i < 10; ++i)
    store.Add(i == 4 ? std::vector<PlotValue>{{"b", 0}} : std::vector<PlotValue>{{"a", i * 1.0}},
              0.1 * i);
  std::vector<PlotColumn> columns;
  // samples 2..7 in three columns of two samples
  store.Columns(0, PlotAxis::Sample, 2, 8, 3, columns);
  ASSERT_EQ(columns.size(), 5U);
  EXPECT_TRUE(columns[0].any);
  EXPECT_EQ(columns[0].last, 1);  // the nearest value before the left edge
  EXPECT_EQ(columns[0].x, 1);
  EXPECT_EQ(columns[1].min, 2);
  EXPECT_EQ(columns[1].max, 3);
  EXPECT_EQ(columns[2].first, 5);  // 4 has no value
  EXPECT_EQ(columns[2].last, 5);
  EXPECT_EQ(columns[3].min, 6);
  EXPECT_EQ(columns[3].max, 7);
  EXPECT_EQ(columns[4].first, 8);
  // the same by time: [0.2 s, 0.8 s)
  std::vector<PlotColumn> byTime;
  store.Columns(0, PlotAxis::Time, 0.2 - 1e-9, 0.8 - 1e-9, 3, byTime);
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(byTime[i].min, columns[i].min) << i;
    EXPECT_EQ(byTime[i].max, columns[i].max) << i;
  }
  // a series before it began: nothing in view, nothing before
  store.Columns(1, PlotAxis::Sample, 0, 4, 2, columns);
  EXPECT_FALSE(columns[0].any || columns[1].any || columns[2].any);
  EXPECT_TRUE(columns[3].any);
}

}  // namespace
