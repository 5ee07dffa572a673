/*
 * Converts a setup record to and from the text lines of a setup file, and turns line values into
 * ports, rates or messages about them. Loading runs SplitSetupLines and then ApplySetupLines,
 * whose one LineReader notes the first failure in the result that goes back to the caller. Fields
 * are stored as their lines are read, so a load that fails midway leaves the earlier ones changed.
 * Saving and loading agree only by line order, so a change to one needs the same change to the
 * other.
 */
#include "core/setup_lines.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/line_tables.h"
#include "core/read_integer_text.h"

namespace {

std::string YesNo(const TFont& font, TFontStyle flag) { return (font.Style & flag) ? "y" : "n"; }

// One pass over the lines; the first step that fails stops everything after it.
class LineReader {
public:
  // Both arguments are held by reference and must outlive the reader; failures are written
  // straight into the caller's result.
  LineReader(const std::vector<std::string>& lines, SetupLoadResult& result)
      : lines_(lines), result_(result) {}

  // Lines are counted from 1 here, as in the file; a failure reports the 0-based index.
  const std::string* Text(int lineNumber) {
    const auto index = static_cast<std::size_t>(lineNumber - 1);
    if (index >= lines_.size()) {
      result_.kind = SetupLoadResult::MissingLine;
      result_.lineIndex = lineNumber - 1;
      return nullptr;
    }
    return &lines_[index];
  }

  // The whole line must be a number; leading blanks are fine, a trailing one is not.
  std::optional<int> Number(int lineNumber) {
    const std::string* text = Text(lineNumber);
    if (!text) return std::nullopt;
    const IntegerReading reading = ReadIntegerText(*text);
    if (!reading.valid) {
      result_.kind = SetupLoadResult::NotANumber;
      result_.lineText = *text;
      return std::nullopt;
    }
    return reading.value;
  }

private:
  const std::vector<std::string>& lines_;
  SetupLoadResult& result_;
};

bool ApplyFontLines(LineReader& reader, TFont& font, int pixelsPerInch) {
  const auto charset = reader.Number(1);
  if (!charset) return false;
  // Only the low eight bits are kept: 260 becomes 4 and -1 becomes 255.
  font.Charset = static_cast<std::uint8_t>(static_cast<unsigned>(*charset) & 0xFFu);

  const auto color = reader.Number(2);
  if (!color) return false;
  font.Color = *color;

  const auto height = reader.Number(3);
  if (!height) return false;
  font.Height = *height;

  const std::string* name = reader.Text(4);
  if (!name) return false;
  font.SetName(*name);

  const auto pitch = reader.Number(5);
  if (!pitch) return false;
  // A number outside the range leaves the font's pitch as it was and loading goes on; only text
  // that is no number stops it.
  if (*pitch >= fpDefault && *pitch <= fpFixed) font.Pitch = static_cast<TFontPitch>(*pitch);

  // The size is what the file means; it replaces the height, which suits the screen it was saved
  // on.
  const auto size = reader.Number(6);
  if (!size) return false;
  font.SetSize(*size, pixelsPerInch);

  font.Style = 0;
  constexpr TFontStyle kStyleByLine[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (int i = 0; i < 4; ++i) {
    const std::string* flag = reader.Text(7 + i);
    if (!flag) return false;
    // Exactly "y" switches a style on; "Y", an empty line or other text leaves it off.
    if (*flag == "y") font.Style |= kStyleByLine[i];
  }
  return true;
}

}  // namespace

// Font lines are 1 to 10, positions 11 to 15 and texts 16 to 21. The font comes from receiveFont
// alone; transmitFont is not written.
std::vector<std::string> SetupToLines(const TSetupRecord& record, int pixelsPerInch) {
  const TFont& font = record.receiveFont;
  return {
      std::to_string(font.Charset),
      std::to_string(font.Color),
      std::to_string(font.Height),
      font.Name(),
      std::to_string(static_cast<int>(font.Pitch)),
      std::to_string(font.Size(pixelsPerInch)),
      YesNo(font, fsBold),
      YesNo(font, fsItalic),
      YesNo(font, fsUnderline),
      YesNo(font, fsStrikeOut),
      std::to_string(record.portPosition),
      std::to_string(record.baudPosition),
      std::to_string(record.databitsPosition),
      std::to_string(record.stopbitsPosition),
      std::to_string(record.parityPosition),
      record.dtrCaption,
      record.rtsCaption,
      record.receiveModeCaption,
      record.transmitModeCaption,
      record.receiveTimeoutText,
      record.transmitTimeoutText,
  };
}

std::vector<std::string> SplitSetupLines(std::string_view bytes) {
  // Text from the first NUL on is dropped; without one, find gives npos and substr keeps
  // everything.
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // A break at the very end adds no empty line, but one between two breaks is kept: "a\n\nb\n"
  // gives "a", "" and "b". Empty input gives no lines.
  while (pos < bytes.size() && lines.size() < static_cast<std::size_t>(kSetupLineCount)) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(pos, end - pos));
    pos = end;
    // CR LF, a lone CR and a lone LF each end one line; LF CR ends two.
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

std::string SetupLoadResult::Message() const {
  switch (kind) {
    case MissingLine: return "List index out of bounds (" + std::to_string(lineIndex) + ")";
    case NotANumber:
      if (lineText.size() <= kQuotedLineMax)
        return "'" + lineText + "' is not a valid integer value";
      // Byte 0x85 is the ellipsis in Windows-1252 and shows that the quoted line was cut.
      return "'" + lineText.substr(0, kQuotedLineMax) + "\x85' is not a valid integer value";
    case Ok: break;
  }
  return {};
}

SetupLoadResult ApplySetupLines(const std::vector<std::string>& lines, TSetupRecord& record,
                                int pixelsPerInch) {
  SetupLoadResult result;
  LineReader reader(lines, result);

  // Both windows get the one font the file holds.
  if (!ApplyFontLines(reader, record.receiveFont, pixelsPerInch)) return result;
  // This rereads lines that have just passed for the first font. An out-of-range pitch leaves each
  // font its own earlier pitch.
  if (!ApplyFontLines(reader, record.transmitFont, pixelsPerInch)) return result;

  int* const positions[] = {&record.portPosition, &record.baudPosition, &record.databitsPosition,
                            &record.stopbitsPosition, &record.parityPosition};
  // The ten font lines come before this; the counter then runs on through both loops, so the order
  // of the two arrays is the file's order.
  int lineNumber = 11;
  for (int* position : positions) {
    const auto value = reader.Number(lineNumber++);
    if (!value) return result;
    *position = *value;
  }

  std::string* const texts[] = {&record.dtrCaption,         &record.rtsCaption,
                                &record.receiveModeCaption, &record.transmitModeCaption,
                                &record.receiveTimeoutText, &record.transmitTimeoutText};
  for (std::string* text : texts) {
    const std::string* line = reader.Text(lineNumber++);
    if (!line) return result;
    *text = *line;
  }
  return result;
}

int PortLineOf(std::string_view entry) {
  // The length check also makes entry[3] readable below. "COM10" gives 9, while "COM", "COM0" and
  // "COM07" give -1.
  if (entry.size() < 4 || entry.substr(0, 3) != "COM") return -1;
  const IntegerReading reading = ReadIntegerText(entry.substr(3));
  // only plain digits: "COM+7" or "COM 7" is no port name
  if (!reading.valid || reading.value < 1 || entry[3] < '1' || entry[3] > '9') return -1;
  return reading.value - 1;
}

// Positions below kOldBaudCount are written as they are, later ones as the rate itself, so the
// line does not depend on where an added rate stands in the list. BaudNamedBy reads both forms
// back.
int BaudLineOf(int position) {
  if (position < 0) return -1;
  if (position < kOldBaudCount) return position;
  const std::optional<TVaBaudrate> rate = BaudrateAt(static_cast<std::uint16_t>(position));
  return rate ? BaudrateValue(*rate) : -1;
}

namespace {
std::string LineText(int lineNumber, int value) {
  return "line " + std::to_string(lineNumber) + ": " + std::to_string(value);
}
}  // namespace

LineNames PortNamedBy(int lineValue) {
  if (lineValue == -1) return {};
  // Line values count from 0 and COM numbers from 1, so 6 names COM7. The largest int is excluded
  // because adding 1 would overflow.
  if (lineValue >= 0 && lineValue < std::numeric_limits<int>::max())
    return {LineNames::Entry, lineValue + 1, {}};
  return {LineNames::Nothing, -1, LineText(kPortLine, lineValue) + " names no port"};
}

LineNames BaudNamedBy(int lineValue) {
  if (lineValue == -1) return {};
  // Tested before the rates, so a small number is always taken as a list position.
  if (lineValue >= 0 && lineValue < kOldBaudCount) return {LineNames::Entry, lineValue, {}};
  // The order matters: the position is dereferenced unchecked, which relies on OfferBaudrate
  // having accepted the rate first.
  if (lineValue >= kLowestAddedBaudrate && OfferBaudrate(lineValue))
    return {LineNames::Entry, *BaudPositionOf(lineValue), {}};
  return {LineNames::Nothing, -1,
          LineText(kBaudLine, lineValue) + " names no rate (a list position from 0 to " +
              std::to_string(kOldBaudCount - 1) + ", or a rate of " +
              std::to_string(kLowestAddedBaudrate) + " bits per second or more)"};
}

// Takes the COM number, not the line value: 7 is reported as line value 6 naming COM7.
std::string AbsentPortMessage(int comNumber) {
  return LineText(kPortLine, comNumber - 1) + " names COM" + std::to_string(comNumber) +
         ", which this machine does not have";
}
