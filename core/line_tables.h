#pragma once
// The line settings as values: the serial component's enumerations, the entries of the five
// line-setting lists with their defaults, and which value a list position stands for. Pure: no Qt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_integer_text.h"

enum TVaBaudrate : std::uint8_t {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000,
  br230400,
  br250000,
  br460800,
  br921600,
  br1000000,
  br1500000,
  br2000000,
  br3000000,
  brExtra  // the first rate that this run added (--baud, a setup file); brExtra + 1 the next ...
};
enum TVaDatabits : std::uint8_t { db4, db5, db6, db7, db8 };
enum TVaStopbits : std::uint8_t { sb1, sb15, sb2 };
enum TVaParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
// Flow control: none (the list's and every setup's), the RTS and CTS lines, or the XON and XOFF
// characters in the data.
enum TVaFlowControl : std::uint8_t { fcNone, fcRtsCts, fcXonXoff };
inline constexpr char kXonChar = 0x11;   // DC1: the far end may send again
inline constexpr char kXoffChar = 0x13;  // DC3: the far end stops sending

// The command line's names of the flow controls: "none", "rtscts", "xonxoff".
[[nodiscard]] std::optional<TVaFlowControl> FlowControlNamed(std::string_view name);
[[nodiscard]] std::string_view FlowControlName(TVaFlowControl flow);

// One row per TVaBaudrate, in its order: the list entry and the bits per second it stands for.
// The first kOldBaudCount rows are the list's first positions, as old setup files number them;
// the rows after them are appended rates, which the list shows in rising order after those and a
// setup file names by their value, so that rows may be added in any order.
struct BaudRow {
  std::string_view entry;
  int bitsPerSecond;
};
inline constexpr std::array<BaudRow, 23> kBaudTable{{
    {"110", 110},         {"300", 300},         {"600", 600},         {"1200", 1200},
    {"2400", 2400},       {"4800", 4800},       {"9600", 9600},       {"14400", 14400},
    {"19200", 19200},     {"38400", 38400},     {"56000", 56000},     {"57600", 57600},
    {"115200", 115200},   {"128000", 128000},   {"256000", 256000},   {"230400", 230400},
    {"250000", 250000},   {"460800", 460800},   {"921600", 921600},   {"1000000", 1000000},
    {"1500000", 1500000}, {"2000000", 2000000}, {"3000000", 3000000},
}};
static_assert(kBaudTable.size() == brExtra, "one row for every fixed TVaBaudrate");
inline constexpr int kOldBaudCount = br256000 + 1;
// The lowest rate that a run may add; rates below it are no rate of a serial line this program
// drives, and a setup file's rate line must stay clear of the list positions 0 to 14.
inline constexpr int kLowestAddedBaudrate = 110;

inline constexpr std::array<std::string_view, 4> kPortEntries{"COM1", "COM2", "COM3", "COM4"};
inline constexpr auto kBaudEntries = [] {
  std::array<std::string_view, kBaudTable.size()> entries{};
  for (std::size_t i = 0; i < kBaudTable.size(); ++i) entries[i] = kBaudTable[i].entry;
  return entries;
}();
inline constexpr std::array<std::string_view, 5> kDatabitsEntries{"4", "5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 3> kStopbitsEntries{"1", "1,5", "2"};
inline constexpr std::array<std::string_view, 5> kParityEntries{"None", "Odd", "Even", "Mark",
                                                                "Space"};
static_assert(kDatabitsEntries.size() == db8 + 1);
static_assert(kStopbitsEntries.size() == sb2 + 1);
static_assert(kParityEntries.size() == paSpace + 1);

inline constexpr int kPortDefault = 0;
inline constexpr int kBaudDefault = 0;
inline constexpr int kDatabitsDefault = 4;
inline constexpr int kStopbitsDefault = 0;
inline constexpr int kParityDefault = 0;

// Offers a rate that the table lacks for the rest of this run, as brExtra, brExtra + 1 ... in the
// order of adding; its entry stands among the appended rates in rising order. A rate once added
// stays, so a TVaBaudrate keeps its meaning. Gives whether the list offers the rate now: false for
// a rate below kLowestAddedBaudrate, or when the enumeration has no room left.
bool OfferBaudrate(int bitsPerSecond);
// Takes every added rate away again (tests; before any window or port exists).
void ForgetAddedBaudrates();
// The baud list's entries for this run: the first kOldBaudCount rows of the table, then the
// appended and added rates in rising order.
[[nodiscard]] std::vector<std::string> BaudEntries();
// The list position of a rate this run offers, or none.
[[nodiscard]] std::optional<int> BaudPositionOf(int bitsPerSecond);

// Bits per second of a TVaBaudrate; 0 for a value outside the enumeration and for an added value
// that this run has not added.
[[nodiscard]] int BaudrateValue(TVaBaudrate rate);

// The value a list position stands for, or none when the position is outside the list; "none
// selected" (-1) arrives as 65535 and so stands for none.
[[nodiscard]] std::optional<TVaBaudrate> BaudrateAt(std::uint16_t position);
[[nodiscard]] std::optional<TVaDatabits> DatabitsAt(std::uint16_t position);
[[nodiscard]] std::optional<TVaStopbits> StopbitsAt(std::uint16_t position);
[[nodiscard]] std::optional<TVaParity> ParityAt(std::uint16_t position);

// The time-out a field's text stands for: its value when the whole text is a number, else 1000
// (and valid false).
[[nodiscard]] IntegerReading TimeoutFromText(std::string_view text);
