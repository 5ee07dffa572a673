#include "core/transmit_text.h"

#include <cstddef>
#include <cstdint>

#include "core/read_integer_text.h"

std::string ConvertTransmitText(std::string_view text) {
  std::string converted;
  converted.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('(', pos);
    if (open == std::string_view::npos) break;
    // Each search starts where the previous group ended, so the whole text is scanned once.
    const std::size_t close = text.find(')', open + 1);
    // An unclosed "(" has no number text; it and everything after it go out as they are.
    if (close == std::string_view::npos) break;
    converted.append(text.substr(pos, open - pos));
    // Valid or not, the group gives the low 8 bits of what was read; -1 gives 255.
    const IntegerReading reading = ReadIntegerText(text.substr(open + 1, close - open - 1));
    converted.push_back(static_cast<char>(static_cast<std::uint32_t>(reading.value) & 0xFFu));
    pos = close + 1;
  }
  converted.append(text.substr(pos));
  return converted;
}

std::string InvertTransmitText(std::string_view converted) {
  // The last two bytes are never sent in this mode; fewer than three leave nothing.
  std::string inverted;
  if (converted.size() <= 2) return inverted;
  inverted.resize(converted.size() - 2);
  for (std::size_t i = 0; i < inverted.size(); ++i)
    inverted[i] = static_cast<char>(~static_cast<unsigned char>(converted[i]));
  return inverted;
}

namespace {
struct LineEndRow {
  LineEnd end;
  std::string_view name;
  std::string_view bytes;
};
constexpr LineEndRow kLineEnds[] = {
    {LineEnd::None, "none", ""},
    {LineEnd::Cr, "cr", "\r"},
    {LineEnd::Lf, "lf", "\n"},
    {LineEnd::CrLf, "crlf", "\r\n"},
};
}  // namespace

std::optional<LineEnd> LineEndNamed(std::string_view name) {
  for (const LineEndRow& row : kLineEnds)
    if (row.name == name) return row.end;
  return std::nullopt;
}

std::string_view LineEndName(LineEnd end) { return kLineEnds[static_cast<int>(end)].name; }

std::string_view LineEndBytes(LineEnd end) { return kLineEnds[static_cast<int>(end)].bytes; }

std::string LineToSend(std::string_view line, LineEnd end, bool inverted) {
  std::string text(line);
  text += LineEndBytes(end);
  const std::string converted = ConvertTransmitText(text);
  return inverted ? InvertTransmitText(converted) : converted;
}
