/*
 * Reads the named and unnamed numbers out of one line of text. ParsePlotLine cuts the line into
 * fields at separators, splits a name off at the first '=' or ':', and lets ReadNumber decide
 * whether the rest is a number in full. A name whose field ends at the mark is carried over to the
 * next field.
 */
#include "core/plot_lines.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool IsSeparator(char c) {
  return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a number of the grammar above; false for anything else.
bool ReadNumber(std::string_view text, double& value) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
  // not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  // from_chars takes no "+"; the sign goes back on after
  const bool negative = text[0] == '-';
  // Parsing starts behind the sign, so "+5" and "-5" both hand over "5".
  const char* first = text.data() + mantissa;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end != last || !std::isfinite(value)) return false;
  if (negative) value = -value;
  return true;
}

}  // namespace

std::vector<PlotValue> ParsePlotLine(std::string_view line) {
  std::vector<PlotValue> values;
  std::string pendingName;  // "name=" or "name:" standing alone names the next field
  bool hasPendingName = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    const std::string_view field = line.substr(i, end - i);
    i = end;

    std::string_view name;
    std::string_view number = field;
    const std::size_t mark = field.find_first_of("=:");
    if (mark != std::string_view::npos) {
      name = field.substr(0, mark);
      number = field.substr(mark + 1);
      if (number.empty()) {
        // A mark without a name before it, as in a lone "=", also clears a name still waiting.
        hasPendingName = !name.empty();
        pendingName = name;
        continue;
      }
    } else if (hasPendingName) {
      name = pendingName;
    }
    // The name serves one field only, number or not: in "temp: abc 5" it is spent on "abc", and 5
    // gets the name "1".
    hasPendingName = false;
    double value = 0;
    if (!ReadNumber(number, value)) continue;
    // Named values take a place too: "a=3 7" gives "a" and "2".
    values.push_back({name.empty() ? std::to_string(values.size() + 1) : std::string(name), value});
  }
  return values;
}
