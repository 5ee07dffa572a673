#include "core/line_tables.h"

#include "core/captions.h"

namespace {
template <typename Enum, std::size_t N>
std::optional<Enum> EntryAt(std::uint16_t position, const std::array<std::string_view, N>&) {
  if (position >= N) return std::nullopt;
  return static_cast<Enum>(position);
}
}  // namespace

namespace {
int extraBaudrate = 0;

std::optional<int> TablePositionOf(int bitsPerSecond) {
  for (std::size_t i = 0; i < kBaudTable.size(); ++i)
    if (kBaudTable[i].bitsPerSecond == bitsPerSecond) return static_cast<int>(i);
  return std::nullopt;
}
}  // namespace

void SetExtraBaudrate(int bitsPerSecond) {
  extraBaudrate = bitsPerSecond > 0 && !TablePositionOf(bitsPerSecond) ? bitsPerSecond : 0;
}

int ExtraBaudrate() { return extraBaudrate; }

std::vector<std::string> BaudEntries() {
  std::vector<std::string> entries(kBaudEntries.begin(), kBaudEntries.end());
  if (extraBaudrate > 0) entries.push_back(std::to_string(extraBaudrate));
  return entries;
}

std::optional<int> BaudPositionOf(int bitsPerSecond) {
  if (const auto position = TablePositionOf(bitsPerSecond)) return position;
  if (extraBaudrate > 0 && bitsPerSecond == extraBaudrate) return static_cast<int>(brExtra);
  return std::nullopt;
}

int BaudrateValue(TVaBaudrate rate) {
  const auto index = static_cast<std::size_t>(rate);
  if (index < kBaudTable.size()) return kBaudTable[index].bitsPerSecond;
  return rate == brExtra ? extraBaudrate : 0;
}

std::optional<TVaBaudrate> BaudrateAt(std::uint16_t position) {
  if (position == brExtra && extraBaudrate > 0) return brExtra;
  return EntryAt<TVaBaudrate>(position, kBaudEntries);
}
std::optional<TVaDatabits> DatabitsAt(std::uint16_t position) {
  return EntryAt<TVaDatabits>(position, kDatabitsEntries);
}
std::optional<TVaStopbits> StopbitsAt(std::uint16_t position) {
  return EntryAt<TVaStopbits>(position, kStopbitsEntries);
}
std::optional<TVaParity> ParityAt(std::uint16_t position) {
  return EntryAt<TVaParity>(position, kParityEntries);
}

IntegerReading TimeoutFromText(std::string_view text) {
  const IntegerReading reading = ReadIntegerText(text);
  return {reading.valid ? reading.value : kDefaultTimeout, reading.valid};
}
