// Converts transmit texts of 1 MB and more and prints the rate. The last line, "MBps <n>", is the
// rate for 1 MB of typical text: groups in several notations between runs of plain characters.
// The other shapes are the ones a careless search for ")" would make quadratic; their rates must
// stay of the same order at every size.
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/transmit_text.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string Mixed(std::size_t size) {
  static const char* const kPieces[] = {"Hello, world ", "(13)(10)", "($41)", "(x7F)", "( 200)",
                                        "temperature=",  "(0)",      "(-1)",  "a)b ",  "(0x1f)"};
  std::string text;
  text.reserve(size + 32);
  for (std::size_t i = 0; text.size() < size; ++i) text += kPieces[i % std::size(kPieces)];
  text.resize(size);
  return text;
}

std::string OpensWithoutClose(std::size_t size) { return std::string(size, '('); }

std::string OneHugeGroup(std::size_t size) {
  std::string text(size, '(');
  text.back() = ')';
  return text;
}

std::string OpenThenLongRun(std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) text += "(1)(" + std::string(1000, 'z');
  text.resize(size);
  return text;
}

// Best of a few runs, in MB per second.
double Rate(const std::string& text) {
  double best = 0;
  std::size_t sink = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::string converted = ConvertTransmitText(text);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    sink += converted.size();
    const double rate = static_cast<double>(text.size()) / kMegabyte / seconds.count();
    if (rate > best) best = rate;
  }
  if (sink == 0) std::printf("(nothing converted)\n");
  return best;
}

}  // namespace

int main() {
  struct Shape {
    const char* name;
    std::string (*make)(std::size_t);
  };
  const Shape shapes[] = {{"mixed", Mixed},
                          {"opens_without_close", OpensWithoutClose},
                          {"one_huge_group", OneHugeGroup},
                          {"open_then_long_run", OpenThenLongRun}};
  for (const Shape& shape : shapes)
    for (const std::size_t megabytes : std::initializer_list<std::size_t>{1, 4, 16})
      std::printf("%-20s %3zu MB  %8.1f MBps\n", shape.name, megabytes,
                  Rate(shape.make(megabytes * kMegabyte)));

  const std::string text = Mixed(kMegabyte);
  std::printf("mixed text: %zu bytes in, %zu bytes out\n", text.size(),
              ConvertTransmitText(text).size());
  std::printf("MBps %.1f\n", Rate(text));
  return 0;
}
