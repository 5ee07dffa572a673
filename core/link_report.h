#pragma once
// What a loopback test found, as figures and as the one line `serivox --link-test` ends with:
//   link: sent=N received=N wrong=N lost=N latency_ms=MIN/MEDIAN/P99/MAX rate_Bps=N
//         efficiency=P% frame=N parity=N overrun=N break=N
// (on one line). A figure that was not measured prints "-": latencies when no round trip was
// timed, the error counters when the port cannot count them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/line_errors.h"
#include "core/link_pattern.h"

struct LinkFigures {
  std::uint64_t sent = 0;
  PatternCounts counts;
  std::vector<double> latenciesMs;  // one per timed round trip, in any order
  double seconds = 0;               // how long bytes came back
  double lineBytesPerSecond = 0;    // the line's limit: bits per second / bits per character
  std::optional<LineErrorCounts> errors;
};

// Bits a character takes on the line: the start bit, the data bits, the parity bit if any and
// the stop bits (1.5 counts as such).
[[nodiscard]] double BitsPerCharacter(int dataBits, bool parity, double stopBits);

// The value below which share of the sorted values lie (nearest rank); none when there are none.
[[nodiscard]] std::optional<double> Percentile(std::vector<double> values, double share);

[[nodiscard]] std::string FormatLinkLine(const LinkFigures& figures);

// Nothing arrived wrong, nothing was lost and nothing came in excess.
[[nodiscard]] bool LinkIsClean(const LinkFigures& figures);
