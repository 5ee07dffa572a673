#include "core/line_tables.h"

#include "core/captions.h"

namespace {
template <typename Enum, std::size_t N>
std::optional<Enum> EntryAt(std::uint16_t position, const std::array<std::string_view, N>&) {
  if (position >= N) return std::nullopt;
  return static_cast<Enum>(position);
}
}  // namespace

int BaudrateValue(TVaBaudrate rate) {
  const auto index = static_cast<std::size_t>(rate);
  return index < kBaudTable.size() ? kBaudTable[index].bitsPerSecond : 0;
}

std::optional<TVaBaudrate> BaudrateAt(std::uint16_t position) {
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
