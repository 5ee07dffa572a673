/*
 * Checks how a setup record becomes the 21 text lines of a setup file and comes back from them.
 * One group of tests saves records, one splits file bytes into lines, and one applies lines to a
 * record, where a failed load leaves in place what the earlier lines set. A further group covers
 * what the port and rate lines write and what a value read back names. Most cases are table rows
 * that change one line of a known start-up file. The rate list is shared between tests, so the
 * rows that may lengthen it restore it afterwards.
 */
#include "core/setup_lines.h"

#include "core/line_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What "Save Setup" writes right after start-up on a 96 pixels per inch screen.
const std::vector<std::string> kStartLines = {"1",   "-2147483640", "-16",    "MS Sans Serif",
                                              "0",   "12",          "y",      "y",
                                              "n",   "n",           "0",      "0",
                                              "4",   "0",           "0",      "-U",
                                              "-U",  "Normal",      "Normal", "1000",
                                              "1000"};

// Puts a break after every line, the last one included, so a file without a final break has to be
// cut from the result.
std::string Join(const std::vector<std::string>& lines, const std::string& breakBytes = "\r\n") {
  std::string file;
  for (const std::string& line : lines) file += line + breakBytes;
  return file;
}

std::vector<std::string> With(std::vector<std::string> lines, int lineNumber, std::string text) {
  lines.at(static_cast<std::size_t>(lineNumber - 1)) = std::move(text);
  return lines;
}

// count must lie between 0 and the size of kStartLines, since the end iterator is computed without
// a check.
std::vector<std::string> FirstLines(int count) {
  return {kStartLines.begin(), kStartLines.begin() + count};
}

TEST(SetupToLines, StartUpRecordGivesTheKnownFile) {
  const std::string file = Join(SetupToLines(TSetupRecord{}, 96));
  EXPECT_EQ(file, Join(kStartLines));
  // The 21 lines hold 64 bytes of text, and 21 breaks of two bytes add 42, which makes 106.
  EXPECT_EQ(file.size(), 106u);
}

TEST(SetupToLines, WritesOnlyTheReceiveFontAndEveryStyleFlag) {
  TSetupRecord record;
  record.receiveFont.Charset = 238;
  record.receiveFont.Color = clRed;
  record.receiveFont.Pitch = fpFixed;
  record.receiveFont.Style = fsUnderline | fsStrikeOut;
  record.receiveFont.SetName("Courier New");
  record.transmitFont.SetName("Transmit Only");
  record.baudPosition = -1;
  const std::vector<std::string> lines = SetupToLines(record, 96);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSetupLineCount));
  EXPECT_EQ(lines[0], "238");
  EXPECT_EQ(lines[1], "255");
  EXPECT_EQ(lines[3], "Courier New");
  EXPECT_EQ(lines[4], "2");
  EXPECT_EQ((std::vector<std::string>{lines[6], lines[7], lines[8], lines[9]}),
            (std::vector<std::string>{"n", "n", "y", "y"}));
  EXPECT_EQ(lines[11], "-1");
}

// At 96 pixels per inch a height of 14 is 14 * 72 / 96 = 10.5 points, saved as 11. Loading turns
// 11 points into 11 * 96 / 72 = 14.67 pixels, so the height comes back as -15 and not as -14. A
// save followed by a load can therefore change the height.
TEST(SetupToLines, HalfPointSizeIsSavedRoundedAndLoadsAsItsOwnHeight) {
  TSetupRecord record;
  record.receiveFont.Height = -14;
  const std::vector<std::string> lines = SetupToLines(record, 96);
  EXPECT_EQ(lines[5], "11");
  TSetupRecord loaded;
  ASSERT_EQ(ApplySetupLines(lines, loaded, 96).kind, SetupLoadResult::Ok);
  EXPECT_EQ(loaded.receiveFont.Height, -15);
}

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class SplitSetupLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSetupLinesTest, Splits) {
  EXPECT_EQ(SplitSetupLines(GetParam().bytes), GetParam().lines);
}

// CR LF is one break, while LF CR is two and leaves an empty line between them. The zero byte row
// passes its length of 9, because a string built from the bare literal would stop at that byte and
// never test the cut. Thirty breaks would make thirty empty lines, of which 21 are kept.
const SplitCase kSplits[] = {
    {"empty", "", {}},
    {"cr_lf", "a\r\nb\r\n", {"a", "b"}},
    {"lone_lf", "a\nb\n", {"a", "b"}},
    {"lone_cr", "a\rb\r", {"a", "b"}},
    {"last_line_without_break", "a\r\nb", {"a", "b"}},
    {"lf_cr_ends_two_lines", "a\n\rb", {"a", "", "b"}},
    {"empty_lines_kept", "\r\n\r\nx", {"", "", "x"}},
    {"only_a_break", "\r\n", {""}},
    {"zero_byte_ends_text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
    {"blanks_kept", " a \r\n", {" a "}},
    {"lines_after_21_dropped", std::string(30, '\n'), std::vector<std::string>(21, "")},
};

// The row's name becomes part of the test's name, so names within a table must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, SplitSetupLinesTest, ::testing::ValuesIn(kSplits),
                         [](const auto& row) { return std::string(row.param.name); });

// The controls before a load: every value differs from the start-up file, so each step that
// runs, and each that does not, shows.
TSetupRecord Before() {
  TSetupRecord r;
  r.receiveFont.Charset = 0;
  r.receiveFont.Color = clRed;
  r.receiveFont.Height = -13;
  r.receiveFont.SetName("Arial");
  r.receiveFont.Pitch = fpFixed;
  r.receiveFont.Style = fsUnderline;
  // The two fonts differ from each other in every field, so a value that reaches one window but
  // not the other is noticed.
  r.transmitFont.Charset = 2;
  r.transmitFont.Color = clBlue;
  r.transmitFont.Height = -20;
  r.transmitFont.SetName("Courier New");
  r.transmitFont.Pitch = fpVariable;
  r.transmitFont.Style = fsStrikeOut;
  r.portPosition = 1;
  r.baudPosition = 6;
  r.databitsPosition = 3;
  r.stopbitsPosition = 2;
  r.parityPosition = 4;
  r.dtrCaption = "+U";
  r.rtsCaption = "+U";
  r.receiveModeCaption = "Inverz";
  r.transmitModeCaption = "Inverz";
  r.receiveTimeoutText = "500";
  r.transmitTimeoutText = "250";
  return r;
}

// Before() after the start-up file has loaded whole: both windows hold its font.
TSetupRecord Loaded() {
  TSetupRecord r;
  // A default record already equals the start-up file apart from this font: the file stores one
  // font and a load gives it to both windows.
  r.transmitFont = r.receiveFont;
  return r;
}

TSetupRecord BothFonts(TSetupRecord r, const std::function<void(TFont&)>& change) {
  change(r.receiveFont);
  change(r.transmitFont);
  return r;
}

// expected is a function so that a row can start from Before() or Loaded() and change just the
// fields its file affects.
struct LoadCase {
  const char* name;
  int dpi;
  std::string file;
  std::function<TSetupRecord()> expected;
  std::string message;  // empty: the load succeeds
};

class ApplySetupLinesTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ApplySetupLinesTest, LoadsFile) {
  const LoadCase& c = GetParam();
  // Starting from Before() rather than a default record shows which fields a load wrote, since a
  // default record would match the start-up file even if nothing had been loaded.
  TSetupRecord record = Before();
  const SetupLoadResult result = ApplySetupLines(SplitSetupLines(c.file), record, c.dpi);
  // A message quotes the offending line byte for byte, without treating % as a format. A line
  // longer than 200 bytes is cut to 200 and followed by the single byte \x85, so 201 bytes give
  // 200 and the mark.
  EXPECT_EQ(result.Message(), c.message);
  EXPECT_EQ(result.kind == SetupLoadResult::Ok, c.message.empty());
  const TSetupRecord expected = c.expected();
  EXPECT_EQ(record.receiveFont, expected.receiveFont);
  // Needs its own check, because the lines compared below hold nothing of the transmit font.
  EXPECT_EQ(record.transmitFont, expected.transmitFont);
  EXPECT_EQ(SetupToLines(record, c.dpi),
            SetupToLines(expected, c.dpi));  // names what differs, if anything
  EXPECT_EQ(record, expected);
}

const std::string k40Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";

const LoadCase kLoads[] = {
    {"start_up_file", 96, Join(kStartLines), Loaded, ""},
    {"size_wins_over_height", 96, Join(With(kStartLines, 3, "-20")), Loaded, ""},
    {"height_kept_when_size_line_fails", 96, Join(With(With(kStartLines, 3, "-20"), 6, "abc")),
     [] {
       TSetupRecord r = Before();
       r.receiveFont.Charset = 1;
       r.receiveFont.Color = clWindowText;
       r.receiveFont.Height = -20;
       r.receiveFont.SetName("MS Sans Serif");
       r.receiveFont.Pitch = fpDefault;
       return r;
     },
     "'abc' is not a valid integer value"},
    {"saved_at_96_loaded_at_120", 120, Join(kStartLines),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Height = -20; }); }, ""},
    {"charset_keeps_low_8_bits", 96, Join(With(kStartLines, 1, "256")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Charset = 0; }); }, ""},
    {"charset_negative", 96, Join(With(kStartLines, 1, "-1")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Charset = 255; }); }, ""},
    {"pitch_2_sets_fixed", 96, Join(With(kStartLines, 5, "2")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Pitch = fpFixed; }); }, ""},
    {"pitch_3_leaves_pitch", 96, Join(With(kStartLines, 5, "3")),
     [] {
       // A pitch value outside 0 to 2 changes neither font. Each window keeps the pitch it had,
       // which shows that the transmit font is not simply overwritten with a copy of the receive
       // font.
       TSetupRecord r = Loaded();
       r.receiveFont.Pitch = fpFixed;
       r.transmitFont.Pitch = fpVariable;
       return r;
     },
     ""},
    {"pitch_minus_1_leaves_pitch", 96, Join(With(kStartLines, 5, "-1")),
     [] {
       TSetupRecord r = Loaded();
       r.receiveFont.Pitch = fpFixed;
       r.transmitFont.Pitch = fpVariable;
       return r;
     },
     ""},
    {"style_upper_case_Y", 96, Join(With(kStartLines, 7, "Y")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Style = fsItalic; }); }, ""},
    {"style_yes", 96, Join(With(kStartLines, 7, "yes")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Style = fsItalic; }); }, ""},
    {"style_y_and_blank", 96, Join(With(kStartLines, 7, "y ")),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.Style = fsItalic; }); }, ""},
    {"all_styles", 96, Join(With(With(kStartLines, 9, "y"), 10, "y")),
     [] {
       return BothFonts(Loaded(),
                        [](TFont& f) { f.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut; });
     },
     ""},
    {"empty_name_keeps_face", 96, Join(With(kStartLines, 4, "")),
     [] {
       // An empty name is no error and leaves each window its own face, while the other font
       // values still load.
       TSetupRecord r = Loaded();
       r.receiveFont.SetName("Arial");
       r.transmitFont.SetName("Courier New");
       return r;
     },
     ""},
    {"long_name_cut_to_31", 96, Join(With(kStartLines, 4, k40Letters)),
     [] { return BothFonts(Loaded(), [](TFont& f) { f.SetName(k40Letters.substr(0, 31)); }); }, ""},
    {"baud_position_outside_list_kept", 96, Join(With(kStartLines, 12, "99")),
     [] {
       // Loading stores the number as it stands, with no check against the rate list.
       TSetupRecord r = Loaded();
       r.baudPosition = 99;
       return r;
     },
     ""},
    {"receive_mode_lower_case", 96, Join(With(kStartLines, 18, "normal")),
     [] {
       TSetupRecord r = Loaded();
       r.receiveModeCaption = "normal";
       return r;
     },
     ""},
    {"receive_mode_empty", 96, Join(With(kStartLines, 18, "")),
     [] {
       TSetupRecord r = Loaded();
       r.receiveModeCaption = "";
       return r;
     },
     ""},
    {"timeout_text_not_a_number", 96, Join(With(kStartLines, 20, "abc")),
     [] {
       TSetupRecord r = Loaded();
       r.receiveTimeoutText = "abc";
       return r;
     },
     ""},
    {"leading_blanks_on_number_line", 96, Join(With(kStartLines, 11, "  3")),
     [] {
       TSetupRecord r = Loaded();
       r.portPosition = 3;
       return r;
     },
     ""},
    {"hex_number_line", 96, Join(With(kStartLines, 13, "$3")),
     [] {
       TSetupRecord r = Loaded();
       r.databitsPosition = 3;
       return r;
     },
     ""},
    {"trailing_blank_on_number_line", 96, Join(With(kStartLines, 13, "4 ")),
     [] {
       TSetupRecord r = Before();
       r.receiveFont = r.transmitFont = Loaded().receiveFont;
       r.portPosition = 0;
       r.baudPosition = 0;
       return r;
     },
     "'4 ' is not a valid integer value"},
    {"lone_lf_breaks", 96, Join(kStartLines, "\n"), Loaded, ""},
    {"lone_cr_breaks", 96, Join(kStartLines, "\r"), Loaded, ""},
    {"no_break_after_last_line", 96, Join(kStartLines).substr(0, 104), Loaded, ""},
    {"25_lines_load_first_21", 96, Join(kStartLines) + Join({"x", "y", "z", "w"}), Loaded, ""},
    {"empty_file", 96, "", Before, "List index out of bounds (0)"},
    {"6_lines", 96, Join(FirstLines(6)),
     [] {
       TSetupRecord r = Before();
       r.receiveFont = Loaded().receiveFont;
       r.receiveFont.Style = 0;
       return r;
     },
     "List index out of bounds (6)"},
    {"15_lines", 96, Join(FirstLines(15)),
     [] {
       TSetupRecord r = Loaded();
       const TSetupRecord b = Before();
       r.dtrCaption = b.dtrCaption;
       r.rtsCaption = b.rtsCaption;
       r.receiveModeCaption = b.receiveModeCaption;
       r.transmitModeCaption = b.transmitModeCaption;
       r.receiveTimeoutText = b.receiveTimeoutText;
       r.transmitTimeoutText = b.transmitTimeoutText;
       return r;
     },
     "List index out of bounds (15)"},
    {"20_lines", 96, Join(FirstLines(20)),
     [] {
       TSetupRecord r = Loaded();
       r.transmitTimeoutText = Before().transmitTimeoutText;
       return r;
     },
     "List index out of bounds (20)"},
    {"word_on_color_line", 96, Join(With(kStartLines, 2, "red")),
     [] {
       TSetupRecord r = Before();
       r.receiveFont.Charset = 1;
       return r;
     },
     "'red' is not a valid integer value"},
    {"empty_number_line", 96, Join(With(kStartLines, 11, "")),
     [] {
       TSetupRecord r = Before();
       r.receiveFont = r.transmitFont = Loaded().receiveFont;
       return r;
     },
     "'' is not a valid integer value"},
    {"message_keeps_line_bytes", 96, Join(With(kStartLines, 1, "%s %d\xE9")), Before,
     "'%s %d\xE9' is not a valid integer value"},
    {"line_of_200_quoted_whole", 96, Join(With(kStartLines, 1, std::string(200, 'q'))), Before,
     "'" + std::string(200, 'q') + "' is not a valid integer value"},
    {"line_of_201_quoted_to_200_and_ellipsis", 96,
     Join(With(kStartLines, 1, std::string(200, 'q') + "r")), Before,
     "'" + std::string(200, 'q') + "\x85' is not a valid integer value"},
    {"file_of_one_5_MB_line", 96, std::string(5 << 20, '7') + "x", Before,
     "'" + std::string(200, '7') + "\x85' is not a valid integer value"},
};

INSTANTIATE_TEST_SUITE_P(Files, ApplySetupLinesTest, ::testing::ValuesIn(kLoads),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SetupLines, EveryByteButZeroCrLfSurvivesSaveAndLoad) {
  for (int b = 1; b < 256; ++b) {
    // These two bytes end a line and zero ends the whole text, so a value holding one of them
    // could not come back whole.
    if (b == '\r' || b == '\n') continue;
    const std::string c(1, static_cast<char>(b));
    TSetupRecord saved;
    saved.receiveFont.SetName(std::string(c).append("face").append(c));
    saved.dtrCaption = c;
    saved.rtsCaption = c + c;
    saved.receiveModeCaption = "N" + c;
    saved.transmitModeCaption = c + "N";
    saved.receiveTimeoutText = " " + c + " ";
    saved.transmitTimeoutText = c + "1000";
    // A load gives both windows the one saved font, so the records can be equal only if they
    // already share it here.
    saved.transmitFont = saved.receiveFont;

    // Loading over Before() makes a field that the load skipped show up as a difference.
    TSetupRecord loaded = Before();
    const SetupLoadResult result =
        ApplySetupLines(SplitSetupLines(Join(SetupToLines(saved, 96))), loaded, 96);
    ASSERT_EQ(result.kind, SetupLoadResult::Ok) << "byte " << b << ": " << result.Message();
    ASSERT_EQ(loaded, saved) << "byte " << b;
  }
}

// The port and rate lines: what a list entry writes, and what a value read back names. Old values
// mean what they meant; a port past COM4 is its number less one; a rate past the old positions is
// its own value, which old readers take for a position outside the list.
struct NameCase {
  const char* name;
  int line;              // 11 or 12
  std::string entry;     // the selected entry's text ("" none)
  int written;           // what a save writes for it
  LineNames::Kind kind;  // what that value names when read back
  std::string message;   // for Nothing
};

class LineNameTest : public ::testing::TestWithParam<NameCase> {
protected:
  // Both offering a rate and reading back one that the list lacks can lengthen the shared list,
  // and a later row would then find the rate already there.
  void TearDown() override { ForgetAddedBaudrates(); }
};

TEST_P(LineNameTest, WritesAndReadsBack) {
  const NameCase& c = GetParam();
  const std::vector<std::string> rates = BaudEntries();
  // Stays -1 for an empty entry or a rate not in the list, which is also what a save writes when
  // nothing is selected.
  int position = -1;
  for (std::size_t i = 0; i < rates.size(); ++i)
    if (rates[i] == c.entry) position = static_cast<int>(i);
  if (c.line == kBaudLine && position < 0 && !c.entry.empty()) {
    // a rate this run does not offer: written as if it did, read as a rate the list gains
    ASSERT_TRUE(OfferBaudrate(std::stoi(c.entry)));
    position = *BaudPositionOf(std::stoi(c.entry));
    EXPECT_EQ(BaudLineOf(position), c.written);
    // The rate is dropped again so that the read below meets a list without it and has to add it.
    ForgetAddedBaudrates();
    position = -1;
  } else {
    EXPECT_EQ(c.line == kPortLine ? PortLineOf(c.entry) : BaudLineOf(position), c.written);
  }
  const LineNames named = c.line == kPortLine ? PortNamedBy(c.written) : BaudNamedBy(c.written);
  EXPECT_EQ(named.kind, c.kind);
  EXPECT_EQ(named.message, c.message);
  // Only a value that names an entry has something to compare with the list. The NoEntry rows end
  // here.
  if (c.kind != LineNames::Entry) return;
  if (c.line == kPortLine) {
    // For a port, value is the number in the name: COM7 writes 6 and reads back as 7. For a rate
    // it is a position in the list, not the bits per second.
    EXPECT_EQ("COM" + std::to_string(named.value), c.entry);
  } else {
    EXPECT_EQ(BaudEntries().at(static_cast<std::size_t>(named.value)), c.entry);
  }
}

// Ports are written as their number less one, so COM256 gives 255. Positions 0 to 14 are written
// as such, up to 256000 at 14, while 230400 has a later position and is written as the rate
// itself. Anything that is not a plain COM name, COM07 included, writes -1.
const NameCase kNames[] = {
    {"first_port", 11, "COM1", 0, LineNames::Entry, ""},
    {"last_old_port", 11, "COM4", 3, LineNames::Entry, ""},
    {"port_past_the_old_list", 11, "COM7", 6, LineNames::Entry, ""},
    {"windows_highest_port", 11, "COM256", 255, LineNames::Entry, ""},
    {"no_port_selected", 11, "", -1, LineNames::NoEntry, ""},
    {"device_from_the_command_line", 11, "/dev/pts/3", -1, LineNames::NoEntry, ""},
    {"network_device", 11, "tcp://localhost:2000", -1, LineNames::NoEntry, ""},
    {"leading_zero_is_no_port_name", 11, "COM07", -1, LineNames::NoEntry, ""},
    {"first_rate", 12, "110", 0, LineNames::Entry, ""},
    {"last_old_rate", 12, "256000", 14, LineNames::Entry, ""},
    {"appended_rate_by_value", 12, "230400", 230400, LineNames::Entry, ""},
    {"fastest_rate_by_value", 12, "3000000", 3000000, LineNames::Entry, ""},
    {"rate_the_list_lacks", 12, "76800", 76800, LineNames::Entry, ""},
    {"no_rate_selected", 12, "", -1, LineNames::NoEntry, ""},
};
INSTANTIATE_TEST_SUITE_P(Lines, LineNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& row) { return std::string(row.param.name); });

// Values that name nothing: the list shows no entry, and the message says which line and value.
struct NothingCase {
  const char* name;
  int line;
  int value;
  std::string message;
};

class NamesNothingTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(NamesNothingTest, SaysWhichLineAndValue) {
  const NothingCase& c = GetParam();
  // Counted before the read, because reading a valid rate may add an entry and a refused value
  // must not.
  const std::size_t entries = BaudEntries().size();
  const LineNames named = c.line == kPortLine ? PortNamedBy(c.value) : BaudNamedBy(c.value);
  EXPECT_EQ(named.kind, LineNames::Nothing);
  EXPECT_EQ(named.value, -1);
  EXPECT_EQ(named.message, c.message);
  EXPECT_EQ(BaudEntries().size(), entries);  // nothing added to the rate list
}

// -1 is missing here because it means that nothing was selected, so -2 is the first negative value
// that is refused. For rates, 15 and 99 fall in the gap between the last position, 14, and the
// lowest rate, 110. The highest port value is one whose port number, one more, no longer fits in a
// 32-bit int.
const NothingCase kNothing[] = {
    {"negative_port", 11, -2, "line 11: -2 names no port"},
    {"most_negative_port", 11, -2147483648, "line 11: -2147483648 names no port"},
    {"highest_port_number", 11, 2147483647, "line 11: 2147483647 names no port"},
    {"rate_between_positions_and_rates", 12, 99,
     "line 12: 99 names no rate (a list position from 0 to 14, or a rate of 110 bits per second "
     "or more)"},
    {"first_past_the_old_positions", 12, 15,
     "line 12: 15 names no rate (a list position from 0 to 14, or a rate of 110 bits per second "
     "or more)"},
    {"negative_rate", 12, -2,
     "line 12: -2 names no rate (a list position from 0 to 14, or a rate of 110 bits per second "
     "or more)"},
};
INSTANTIATE_TEST_SUITE_P(Lines, NamesNothingTest, ::testing::ValuesIn(kNothing),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SetupLines, AbsentPortMessageNamesLineValueAndPort) {
  EXPECT_EQ(AbsentPortMessage(7), "line 11: 6 names COM7, which this machine does not have");
}

}  // namespace
