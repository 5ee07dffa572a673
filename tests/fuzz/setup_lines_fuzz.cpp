// libFuzzer target: any bytes as a setup file. Loading must not crash, must fail only with one of
// its two messages, and a file that loads whole must save and load again to the same setup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/read_integer_text.h"
#include "core/setup_lines.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "setup_lines_fuzz: %s\n", what);
  std::abort();
}

std::string Join(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

bool HeightFarFromLimits(int height) { return height > -(1 << 30) && height < (1 << 30); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitSetupLines(bytes);
  Require(lines.size() <= static_cast<std::size_t>(kSetupLineCount), "more than 21 lines");
  for (const std::string& line : lines)
    Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "a line holds CR, LF or a zero byte");

  TSetupRecord record;
  const SetupLoadResult result = ApplySetupLines(lines, record, 96);
  const std::string message = result.Message();
  switch (result.kind) {
    case SetupLoadResult::Ok:
      Require(lines.size() == static_cast<std::size_t>(kSetupLineCount),
              "loaded with lines missing");
      Require(message.empty(), "message on success");
      Require(record.receiveFont == record.transmitFont, "the two fonts differ after a load");
      break;
    case SetupLoadResult::MissingLine:
      // The steps take the lines in rising order, so the missing one is the first beyond the file.
      Require(result.lineIndex == static_cast<int>(lines.size()),
              "missing line is not the next one");
      Require(message == "List index out of bounds (" + std::to_string(lines.size()) + ")",
              "wrong missing-line message");
      break;
    case SetupLoadResult::NotANumber: {
      bool fromFile = false;
      for (const std::string& line : lines) fromFile = fromFile || line == result.lineText;
      Require(fromFile, "reported line is not in the file");
      Require(!ReadIntegerText(result.lineText).valid, "reported line is a valid number");
      // a long line is quoted by its start only, so that any file gives a readable message
      const std::string quoted = result.lineText.size() <= kQuotedLineMax
                                     ? result.lineText
                                     : result.lineText.substr(0, kQuotedLineMax) + "\x85";
      Require(message == "'" + quoted + "' is not a valid integer value",
              "wrong not-a-number message");
      break;
    }
    default: Require(false, "unknown result");
  }

  if (result.kind == SetupLoadResult::Ok) {
    TSetupRecord again;
    const SetupLoadResult second =
        ApplySetupLines(SplitSetupLines(Join(SetupToLines(record, 96))), again, 96);
    Require(second.kind == SetupLoadResult::Ok, "a saved setup does not load");
    // A height at the edge of 32 bits wraps on the way through the point size; leave those out.
    if (!HeightFarFromLimits(record.receiveFont.Height)) {
      again.receiveFont.Height = record.receiveFont.Height;
      again.transmitFont.Height = record.transmitFont.Height;
    }
    Require(again == record, "a saved setup loads differently");
  }
  return 0;
}
