/*
 * Translates list positions, names and field texts into serial settings, and holds the baud rates
 * added during the run. A rate has two numbers: its TVaBaudrate value, fixed by table row or order
 * of adding, and its list position, which from kOldBaudCount on follows the rising rates and can
 * shift when one is added. The baud list functions take that order from AppendedInOrder, so
 * entries and positions agree as long as no rate is added in between.
 */
#include "core/line_tables.h"

#include <algorithm>

#include "core/captions.h"

namespace {
// The array serves only to deduce N. The cast relies on the list entries standing in the order of
// the enumeration.
template <typename Enum, std::size_t N>
std::optional<Enum> EntryAt(std::uint16_t position, const std::array<std::string_view, N>&) {
  if (position >= N) return std::nullopt;
  return static_cast<Enum>(position);
}
}  // namespace

namespace {
std::vector<int>& AddedRates() {
  static std::vector<int> added;  // bits per second of brExtra, brExtra + 1, ...
  return added;
}

// The enumeration is one byte wide and brExtra is 23, so 232 rates fit, with the values 23 to 254.
constexpr std::size_t kMostAdded = 255 - static_cast<std::size_t>(brExtra);

// The rate of each position past the old ones, in rising order.
std::vector<TVaBaudrate> AppendedInOrder() {
  std::vector<TVaBaudrate> rates;
  for (std::size_t i = kOldBaudCount; i < kBaudTable.size(); ++i)
    rates.push_back(static_cast<TVaBaudrate>(i));
  for (std::size_t i = 0; i < AddedRates().size(); ++i)
    rates.push_back(static_cast<TVaBaudrate>(brExtra + i));
  // With 100000 added, it comes first and takes position 15, although its value is 23; br230400,
  // value 15, moves to position 16.
  std::sort(rates.begin(), rates.end(),
            [](TVaBaudrate a, TVaBaudrate b) { return BaudrateValue(a) < BaudrateValue(b); });
  return rates;
}

std::optional<TVaBaudrate> RateOf(int bitsPerSecond) {
  for (std::size_t i = 0; i < kBaudTable.size(); ++i)
    if (kBaudTable[i].bitsPerSecond == bitsPerSecond) return static_cast<TVaBaudrate>(i);
  const std::vector<int>& added = AddedRates();
  for (std::size_t i = 0; i < added.size(); ++i)
    if (added[i] == bitsPerSecond) return static_cast<TVaBaudrate>(brExtra + i);
  return std::nullopt;
}
}  // namespace

bool OfferBaudrate(int bitsPerSecond) {
  // Keeps a rate from getting two values, and lets a known rate succeed even when there is no room
  // for another.
  if (RateOf(bitsPerSecond)) return true;
  if (bitsPerSecond < kLowestAddedBaudrate || AddedRates().size() >= kMostAdded) return false;
  AddedRates().push_back(bitsPerSecond);
  return true;
}

// A value handed out for an added rate reads as 0 afterwards, until a new rate takes its place in
// the vector.
void ForgetAddedBaudrates() { AddedRates().clear(); }

std::vector<std::string> BaudEntries() {
  std::vector<std::string> entries(kBaudEntries.begin(), kBaudEntries.begin() + kOldBaudCount);
  for (const TVaBaudrate rate : AppendedInOrder())
    entries.push_back(std::to_string(BaudrateValue(rate)));
  return entries;
}

std::optional<int> BaudPositionOf(int bitsPerSecond) {
  const std::optional<TVaBaudrate> rate = RateOf(bitsPerSecond);
  if (!rate) return std::nullopt;
  if (*rate < kOldBaudCount) return static_cast<int>(*rate);
  const std::vector<TVaBaudrate> appended = AppendedInOrder();
  // Always found: a rate that gets here is a later table row or an added one, and appended holds
  // both kinds.
  const auto at = std::find(appended.begin(), appended.end(), *rate);
  return kOldBaudCount + static_cast<int>(at - appended.begin());
}

int BaudrateValue(TVaBaudrate rate) {
  const auto index = static_cast<std::size_t>(rate);
  if (index < kBaudTable.size()) return kBaudTable[index].bitsPerSecond;
  // Added rates are numbered straight after the table: value 23 is entry 0, value 24 entry 1.
  const std::size_t added = index - kBaudTable.size();
  return added < AddedRates().size() ? AddedRates()[added] : 0;
}

std::optional<TVaBaudrate> BaudrateAt(std::uint16_t position) {
  if (position < kOldBaudCount) return static_cast<TVaBaudrate>(position);
  const std::vector<TVaBaudrate> appended = AppendedInOrder();
  // Cannot wrap, as position is at least 15 here; 65535 gives 65520, which is past the end.
  const std::size_t index = position - std::size_t{kOldBaudCount};
  if (index >= appended.size()) return std::nullopt;
  return appended[index];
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

namespace {
constexpr std::array<std::string_view, 3> kFlowNames{"none", "rtscts", "xonxoff"};
// Names are matched to values by index, so a new flow control needs its name at the same place.
static_assert(kFlowNames.size() == fcXonXoff + 1);
}  // namespace

std::optional<TVaFlowControl> FlowControlNamed(std::string_view name) {
  for (std::size_t i = 0; i < kFlowNames.size(); ++i)
    if (kFlowNames[i] == name) return static_cast<TVaFlowControl>(i);
  return std::nullopt;
}

std::string_view FlowControlName(TVaFlowControl flow) {
  return flow < kFlowNames.size() ? kFlowNames[flow] : std::string_view();
}

IntegerReading TimeoutFromText(std::string_view text) {
  const IntegerReading reading = ReadIntegerText(text);
  // The valid flag is passed on so that a caller can tell a typed 1000 from the fallback.
  return {reading.valid ? reading.value : kDefaultTimeout, reading.valid};
}
