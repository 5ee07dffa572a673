#pragma once
// The errors a serial line's receiving end notices, counted since the port was opened.
#include <cstdint>

struct LineErrorCounts {
  std::uint64_t frame = 0;          // a character without its stop bit (rate or wiring wrong)
  std::uint64_t parity = 0;         // a character whose parity bit did not match
  std::uint64_t overrun = 0;        // characters lost because the UART was not read in time
  std::uint64_t bufferOverrun = 0;  // characters lost because the driver's buffer was full
  std::uint64_t breaks = 0;         // the line held at space for longer than a character
  friend bool operator==(const LineErrorCounts&, const LineErrorCounts&) = default;
};

// What the counts rose by between earlier and now: counters only rise.
[[nodiscard]] inline LineErrorCounts operator-(const LineErrorCounts& now,
                                               const LineErrorCounts& earlier) {
  return {now.frame - earlier.frame, now.parity - earlier.parity, now.overrun - earlier.overrun,
          now.bufferOverrun - earlier.bufferOverrun, now.breaks - earlier.breaks};
}
