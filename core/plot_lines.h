#pragma once
// Numbers from text lines, for the plot: each line received gives one sample of values.
//
// A value is a number (an optional sign, digits with an optional decimal point, an optional
// exponent: "-7", "22.4", ".5", "1e-3") standing alone between separators ("," ";" blanks and
// tabs). "name=value" or "name:value" (also "name= value", "name: value") gives the value that
// name; an unnamed value is named by its place among the line's values, "1" for the first.
// Anything else in a line (words, "0x1F", "nan", "1.2.3", a number too large for a double) is
// skipped: it neither gives a value nor takes a place. A line without a value gives no sample.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct PlotValue {
  std::string name;
  double value = 0;
  friend bool operator==(const PlotValue&, const PlotValue&) = default;
};

[[nodiscard]] std::vector<PlotValue> ParsePlotLine(std::string_view line);

// Cuts received bytes into lines as the receive window breaks them (CR, LF or CR LF, a CR LF
// split between two pieces counting once), keeping an unfinished line for the next piece. A line
// longer than kMaxPlotLine bytes is no sample: it is dropped up to its break, so that a stream
// without breaks costs no memory.
class PlotLineSplitter {
public:
  static constexpr std::size_t kMaxPlotLine = 4096;

  // Calls onLine(std::string_view) for each line the bytes end, without its break.
  template <class OnLine>
  void Feed(std::string_view bytes, OnLine&& onLine) {
    for (const char byte : bytes) {
      const bool afterCr = afterCr_;
      afterCr_ = byte == '\r';
      if (byte == '\r' || byte == '\n') {
        if (byte == '\n' && afterCr) continue;  // the LF of a CR LF
        if (!overlong_) onLine(std::string_view(line_));
        line_.clear();
        overlong_ = false;
      } else if (!overlong_) {
        if (line_.size() == kMaxPlotLine) {
          overlong_ = true;
          line_.clear();
        } else {
          line_.push_back(byte);
        }
      }
    }
  }
  void Clear() {
    line_.clear();
    overlong_ = false;
    afterCr_ = false;
  }

private:
  std::string line_;
  bool overlong_ = false;
  bool afterCr_ = false;
};
