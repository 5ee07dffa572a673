/*
 * Turns the figures of a loopback test into one line of text and a verdict. FormatLinkLine works
 * out rate and efficiency, takes four ranks of the round-trip times through Percentile and prints
 * a dash for what was not measured. LinkIsClean looks at the pattern counts alone, so framing or
 * parity errors do not change its answer.
 */
#include "core/link_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Count(const std::optional<LineErrorCounts>& errors,
                  std::uint64_t LineErrorCounts::*field) {
  return errors ? std::to_string((*errors).*field) : "-";
}

std::string Milliseconds(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *value);
  return text;
}

}  // namespace

// 8 data bits without parity and with one stop bit make 10; 7 with parity and 1.5 stop bits make
// 10.5, hence the double.
double BitsPerCharacter(int dataBits, bool parity, double stopBits) {
  return 1 + dataBits + (parity ? 1 : 0) + stopBits;
}

std::optional<double> Percentile(std::vector<double> values, double share) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // For 10 values a share of 0.99 gives ceil(9.9) = 10, the largest. A share of 0 gives rank 0,
  // which the clamp below lifts to 1, the smallest.
  const auto rank = static_cast<std::size_t>(
      std::ceil(std::clamp(share, 0.0, 1.0) * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string FormatLinkLine(const LinkFigures& f) {
  const PatternCounts& c = f.counts;
  // Without a duration the rate is 0 instead of a division by zero; the efficiency treats a
  // missing line limit likewise.
  const double rate = f.seconds > 0 ? static_cast<double>(c.received) / f.seconds : 0;
  const double efficiency = f.lineBytesPerSecond > 0 ? 100 * rate / f.lineBytesPerSecond : 0;
  std::string line = "link: sent=" + std::to_string(f.sent) +
                     " received=" + std::to_string(c.received) +
                     " wrong=" + std::to_string(c.wrong) + " lost=" + std::to_string(c.lost);
  line += " latency_ms=" + Milliseconds(Percentile(f.latenciesMs, 0)) + "/" +
          Milliseconds(Percentile(f.latenciesMs, 0.5)) + "/" +
          Milliseconds(Percentile(f.latenciesMs, 0.99)) + "/" +
          Milliseconds(Percentile(f.latenciesMs, 1));
  char figures[64];
  std::snprintf(figures, sizeof figures, " rate_Bps=%.0f efficiency=%.1f%%", rate, efficiency);
  line += figures;
  const std::optional<LineErrorCounts>& e = f.errors;
  const std::string overrun = e ? std::to_string(e->overrun + e->bufferOverrun) : std::string("-");
  line += " frame=" + Count(e, &LineErrorCounts::frame) +
          " parity=" + Count(e, &LineErrorCounts::parity) + " overrun=" + overrun +
          " break=" + Count(e, &LineErrorCounts::breaks);
  return line;
}

bool LinkIsClean(const LinkFigures& figures) {
  return figures.counts.wrong == 0 && figures.counts.lost == 0 && figures.counts.extra == 0;
}
