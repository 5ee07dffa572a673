// libFuzzer target: any bytes as received lines for the plot. Splitting and parsing must not
// crash; every value is finite and named; a line's values parse again, written out as a plain
// "name=value" line, to the same values; the store keeps one row per line with values and writes
// one CSV line per row.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/plot_lines.h"
#include "core/plot_store.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "plot_lines_fuzz: %s\n", what);
  std::abort();
}

std::string Written(const std::vector<PlotValue>& values) {
  std::string line;
  char number[64];
  for (const PlotValue& value : values) {
    const auto end = std::to_chars(number, number + sizeof number, value.value);
    line += value.name + "=" + std::string(number, end.ptr) + " ";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PlotLineSplitter splitter;
  PlotStore store(64);
  std::size_t rows = 0;
  // cut in two at a place the input chooses, as two reads would
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
    splitter.Feed(piece, [&](std::string_view line) {
      Require(line.size() <= PlotLineSplitter::kMaxPlotLine, "a line longer than the limit");
      Require(line.find_first_of("\r\n") == std::string_view::npos, "a line holds a break");
      const std::vector<PlotValue> values = ParsePlotLine(line);
      for (const PlotValue& value : values) {
        Require(std::isfinite(value.value), "a value that is not finite");
        Require(!value.name.empty(), "a value without a name");
        Require(value.name.find_first_of(",; \t=:") == std::string::npos,
                "a name holding a separator");
      }
      if (!values.empty()) {
        Require(ParsePlotLine(Written(values)) == values, "values written out parse differently");
        ++rows;
      }
      store.Add(values, static_cast<double>(rows));
    });
  }
  Require(store.RowCount() == std::min<std::size_t>(rows, 64), "rows kept differ from lines");
  std::size_t lines = 0;
  store.WriteCsv([&](std::string_view piece) {
    for (const char c : piece) lines += c == '\n' ? 1 : 0;
  });
  Require(lines == store.RowCount() + 1, "CSV lines differ from rows");
  return 0;
}
