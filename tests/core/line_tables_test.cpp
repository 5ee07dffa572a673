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
    {"last_rate", 14, br256000, none, none, none},
    {"past_rates", 15, none, none, none, none},
    {"none_selected", 65535, none, none, none, none},
};
INSTANTIATE_TEST_SUITE_P(Lists, PositionTest, ::testing::ValuesIn(kPositions),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BaudTable, EveryEntryIsItsRate) {
  for (std::size_t i = 0; i < kBaudTable.size(); ++i) {
    const auto rate = static_cast<TVaBaudrate>(i);
    EXPECT_EQ(std::to_string(BaudrateValue(rate)), kBaudEntries[i]);
  }
  EXPECT_EQ(BaudrateValue(static_cast<TVaBaudrate>(kBaudTable.size())), 0);
}

}  // namespace
