#include "core/line_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
    {"first_appended_rate", 15, br230400, none, none, none},
    {"appended_in_rising_order", 17, br460800, none, none, none},
    {"last_rate", 22, br3000000, none, none, none},
    {"past_rates_without_added", 23, none, none, none, none},
    {"none_selected", 65535, none, none, none, none},
};
INSTANTIATE_TEST_SUITE_P(Lists, PositionTest, ::testing::ValuesIn(kPositions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BaudTable, EveryEntryIsItsRateAndTheAppendedRise) {
  for (std::size_t i = 0; i < kBaudTable.size(); ++i) {
    const auto rate = static_cast<TVaBaudrate>(i);
    EXPECT_EQ(std::to_string(BaudrateValue(rate)), kBaudEntries[i]);
  }
  EXPECT_EQ(BaudrateValue(brExtra), 0);
  const std::vector<std::string> entries = BaudEntries();
  ASSERT_EQ(entries.size(), kBaudTable.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // the old positions as they were; after them the rates rise, whatever the table's order
    if (i < kOldBaudCount) {
      EXPECT_EQ(entries[i], kBaudEntries[i]);
    } else if (i > kOldBaudCount) {
      EXPECT_LT(std::stoi(entries[i - 1]), std::stoi(entries[i]));
    }
    EXPECT_EQ(BaudPositionOf(std::stoi(entries[i])), static_cast<int>(i));
  }
}

// A rate the table lacks, added for the run (--baud, a setup file): it takes its place among the
// appended rates by value, unless the table has it already or it is too low to tell from a
// position.
struct AddedCase {
  const char* name;
  int given;
  bool offered;
  std::optional<int> position;  // where the given rate stands in the list
  std::size_t entries;
};

class AddedRateTest : public ::testing::TestWithParam<AddedCase> {
protected:
  void TearDown() override { ForgetAddedBaudrates(); }
};

TEST_P(AddedRateTest, TakesItsPlaceByValue) {
  const AddedCase& c = GetParam();
  EXPECT_EQ(OfferBaudrate(c.given), c.offered);
  EXPECT_EQ(BaudPositionOf(c.given), c.position);
  EXPECT_EQ(BaudEntries().size(), c.entries);
  if (c.position) {
    EXPECT_EQ(BaudEntries()[static_cast<std::size_t>(*c.position)], std::to_string(c.given));
    const auto rate = BaudrateAt(static_cast<std::uint16_t>(*c.position));
    ASSERT_TRUE(rate);
    EXPECT_EQ(BaudrateValue(*rate), c.given);
  }
  EXPECT_EQ(BaudrateAt(static_cast<std::uint16_t>(c.entries)), std::nullopt);
  EXPECT_EQ(AsInt(BaudrateAt(14)), static_cast<int>(br256000));  // old files read as before
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AddedRateTest,
    ::testing::Values(AddedCase{"below_the_appended", 76800, true, 15, kBaudTable.size() + 1},
                      AddedCase{"among_the_appended", 500000, true, 18, kBaudTable.size() + 1},
                      AddedCase{"above_the_appended", 4000000, true, 23, kBaudTable.size() + 1},
                      AddedCase{"rate_in_the_table", 921600, true, 18, kBaudTable.size()},
                      AddedCase{"lowest_added", 110, true, 0, kBaudTable.size()},
                      AddedCase{"below_the_lowest", 75, false, std::nullopt, kBaudTable.size()},
                      AddedCase{"zero", 0, false, std::nullopt, kBaudTable.size()},
                      AddedCase{"negative", -9600, false, std::nullopt, kBaudTable.size()}),
    [](const auto& row) { return std::string(row.param.name); });

// An added rate keeps its value while later ones take places before it in the list, so the
// setting a port holds never changes its meaning.
TEST(AddedRates, KeepTheirValueWhileTheListReorders) {
  ASSERT_TRUE(OfferBaudrate(500000));
  ASSERT_TRUE(OfferBaudrate(76800));
  EXPECT_EQ(BaudrateValue(brExtra), 500000);
  EXPECT_EQ(BaudrateValue(static_cast<TVaBaudrate>(brExtra + 1)), 76800);
  EXPECT_EQ(BaudPositionOf(76800), 15);
  EXPECT_EQ(BaudPositionOf(500000), 19);
  EXPECT_EQ(BaudrateAt(19), brExtra);
  ForgetAddedBaudrates();
}

}  // namespace

TEST(FlowControl, NamesAndValuesGoBothWays) {
  const std::pair<const char*, std::optional<TVaFlowControl>> cases[] = {
      {"none", fcNone},           {"rtscts", fcRtsCts}, {"xonxoff", fcXonXoff},
      {"RTSCTS", std::nullopt},   {"", std::nullopt},   {"xon", std::nullopt},
      {"hardware", std::nullopt},
  };
  for (const auto& [name, flow] : cases) {
    EXPECT_EQ(FlowControlNamed(name), flow) << name;
    if (flow) {
      EXPECT_EQ(FlowControlName(*flow), name);
    }
  }
}
