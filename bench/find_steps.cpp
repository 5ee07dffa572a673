// Find over a large text with needles that almost match everywhere, stepped as the receive
// window's find field steps it: slices of 4 ms made of steps of TextSearch::ChunkChars characters.
// Prints, for each needle and direction, the whole search's time, the longest step (in the thread's
// CPU time, which a busy machine does not stretch, and on the clock) and the longest slice (how
// long the window goes without handling its events).
// Usage: find_steps [MEGABYTES] (200 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_clock.h"
#include "core/receive_text.h"
#include "core/text_search.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double total = 0;
  double step = 0;
  double stepCpu = 0;
  double slice = 0;
  bool found = false;
};

Figures Search(const ReceiveText& text, const std::string& needle, std::size_t from,
               bool backward) {
  constexpr auto kSlice = std::chrono::milliseconds(4);
  TextSearch search;
  Figures figures;
  const Clock::time_point start = Clock::now();
  search.Start(text, needle, from, backward, TextSearch::IdentityFold());
  while (search.Active()) {
    const Clock::time_point sliceStart = Clock::now();
    while (search.Active() && Clock::now() - sliceStart < kSlice) {
      const Clock::time_point stepStart = Clock::now();
      const double cpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      search.Step(TextSearch::ChunkChars);
      figures.stepCpu =
          std::max(figures.stepCpu, (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) * 1e3);
      figures.step = std::max(figures.step, Ms(Clock::now() - stepStart));
    }
    figures.slice = std::max(figures.slice, Ms(Clock::now() - sliceStart));
  }
  figures.total = Ms(Clock::now() - start);
  figures.found = search.State() == TextSearch::Result::Found;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t size = megabytes << 20;
  struct Case {
    const char* name;
    std::string background;
    std::string needle;
  };
  const Case cases[] = {
      {"1023 a then b, over a", "a", std::string(1023, 'a') + "b"},
      {"b then 1023 a, over a", "a", "b" + std::string(1023, 'a')},
      {"no such text, over a", "a", "no such text"},
  };
  std::printf("%zu MB; slices of 4 ms, steps of %zu characters\n", megabytes,
              TextSearch::ChunkChars);
  for (const Case& c : cases) {
    ReceiveText text;
    std::string piece;
    while (piece.size() < (std::size_t{1} << 20)) piece += c.background;
    piece.resize(std::size_t{1} << 20);
    for (std::size_t at = 0; at < size; at += piece.size()) text.Append(piece);
    for (const bool backward : {false, true}) {
      const Figures f = Search(text, c.needle, size / 2, backward);
      std::printf(
          "%-22s %-8s whole %7.0f ms, longest step %5.2f ms CPU %6.2f ms clock, "
          "longest slice %6.2f ms%s\n",
          c.name, backward ? "backward" : "forward", f.total, f.stepCpu, f.step, f.slice,
          f.found ? " (found)" : "");
      std::fflush(stdout);
    }
  }
}
