#include "core/line_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Which enumeration value a list position stands for; -1 (65535) and the first position past the
// list stand for none.
struct PositionCase {
  const char* name;
  std::uint16_t position;
  std::optional<int> baud, databits, stopbits, parity;
};

template <typename Enum>
std::optional<int> AsInt(std::optional<Enum> value) {
  return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

class PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, GivesTheValueOrNone) {
  const PositionCase& c = GetParam();
  EXPECT_EQ(AsInt(BaudrateAt(c.position)), c.baud);
  EXPECT_EQ(AsInt(DatabitsAt(c.position)), c.databits);
  EXPECT_EQ(AsInt(StopbitsAt(c.position)), c.stopbits);
  EXPECT_EQ(AsInt(ParityAt(c.position)), c.parity);
}

constexpr std::nullopt_t none = std::nullopt;
const PositionCase kPositions[] = {
    {"first", 0, br110, db4, sb1, paNone},
    {"last_stop_bits", 2, br600, db6, sb2, paEven},
    {"past_stop_bits", 3, br1200, db7, none, paMark},
    {"last_data_bits_and_parity", 4, br2400, db8, none, paSpace},
    {"past_data_bits_and_parity", 5, br4800, none, none, none},
    {"rate_of_old_files_last", 14, br256000, none, none, none},
    {"first_fast_rate", 15, br460800, none, none, none},
    {"last_rate", 20, br3000000, none, none, none},
    {"past_rates_without_extra", 21, none, none, none, none},
    {"none_selected", 65535, none, none, none, none},
};
INSTANTIATE_TEST_SUITE_P(Lists, PositionTest, ::testing::ValuesIn(kPositions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BaudTable, EveryEntryIsItsRate) {
  for (std::size_t i = 0; i < kBaudTable.size(); ++i) {
    const auto rate = static_cast<TVaBaudrate>(i);
    EXPECT_EQ(std::to_string(BaudrateValue(rate)), kBaudEntries[i]);
  }
  EXPECT_EQ(BaudrateValue(brExtra), 0);
  EXPECT_EQ(BaudrateValue(static_cast<TVaBaudrate>(brExtra + 1)), 0);
  EXPECT_EQ(BaudEntries().size(), kBaudTable.size());
}

// A rate given at start: one more entry after the table's, unless the table has it already.
struct ExtraCase {
  const char* name;
  int given;
  int extra;                    // what the run keeps as its extra rate
  std::optional<int> position;  // where the given rate stands in the list
  std::size_t entries;
};

class ExtraRateTest : public ::testing::TestWithParam<ExtraCase> {
protected:
  void TearDown() override { SetExtraBaudrate(0); }
};

TEST_P(ExtraRateTest, AddsOneEntryAtTheEnd) {
  const ExtraCase& c = GetParam();
  SetExtraBaudrate(c.given);
  EXPECT_EQ(ExtraBaudrate(), c.extra);
  EXPECT_EQ(BaudPositionOf(c.given), c.position);
  EXPECT_EQ(BaudEntries().size(), c.entries);
  EXPECT_EQ(BaudrateValue(brExtra), c.extra);
  if (c.extra > 0) {
    EXPECT_EQ(BaudEntries().back(), std::to_string(c.given));
    EXPECT_EQ(AsInt(BaudrateAt(brExtra)), static_cast<int>(brExtra));
  } else {
    EXPECT_EQ(BaudrateAt(brExtra), std::nullopt);
  }
  EXPECT_EQ(BaudrateAt(brExtra + 1), std::nullopt);
  EXPECT_EQ(AsInt(BaudrateAt(14)), static_cast<int>(br256000));  // old files read as before
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ExtraRateTest,
    ::testing::Values(ExtraCase{"other_rate", 250000, 250000, brExtra, kBaudTable.size() + 1},
                      ExtraCase{"rate_in_the_table", 921600, 0, 16, kBaudTable.size()},
                      ExtraCase{"zero", 0, 0, std::nullopt, kBaudTable.size()},
                      ExtraCase{"negative", -9600, 0, std::nullopt, kBaudTable.size()}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
