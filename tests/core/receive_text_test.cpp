// The receive window's byte store and wrap engine, with one advance unit per byte unless a case
// says otherwise: rows, line breaks, exact columns, checkpoints over long rows, layout in slices
// and positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/byte_format.h"
#include "core/receive_text.h"

namespace {

// Takes each row from start to end, which leaves out its line break: that lies between end and
// next. Call it on settled text, since RowCount is an estimate while a layout is under way.
std::vector<std::string> RowTexts(const ReceiveText& text) {
  std::vector<std::string> rows;
  for (const ReceiveText::Row& row : text.Rows(0, text.RowCount()))
    rows.push_back(text.Bytes(row.start, row.end));
  return rows;
}

// Rows as a plain greedy wrap gives them, written the slow and obvious way: split into lines at
// CR, LF and CR LF, then fill each row word by word. Each byte is one unit wide unless advances
// says otherwise; columns is the row's width in those units.
std::vector<std::string> ReferenceRows(const std::string& bytes, std::size_t columns,
                                       const ReceiveText::Advances* advances = nullptr) {
  // The cast matters where char is signed: \xff would otherwise become a negative index into the
  // table.
  const auto advance = [&](char ch) -> std::size_t {
    return advances ? static_cast<std::size_t>((*advances)[static_cast<unsigned char>(ch)]) : 1;
  };
  // Begins with one empty line, so that no bytes at all give one empty row, and a break at the
  // very end opens another.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      // Steps over the LF of a CR LF pair, so the pair ends one line. LF CR has no such rule and
      // ends two.
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(bytes[i]);
    }
  }
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::size_t start = 0;
    // The body runs at least once, so an empty line still gives its one empty row.
    do {
      std::size_t pos = start;  // blanks hang past the edge: only other bytes must fit
      std::size_t brk = start;
      std::size_t x = 0;
      while (pos < line.size()) {
        // A blank is taken without asking whether it fits, but its width counts. In ten columns
        // "abcdefghij   klm" reaches x = 13 at the k, which no longer fits, so the row ends at brk
        // = 13 with its three blanks.
        if (line[pos] == ' ') {
          x += advance(line[pos]);
          ++pos;
          brk = pos;
          continue;
        }
        // The first byte of a row is taken even when it is wider than the row. Without pos > start
        // the row would end where it began, start would not move and the loop would not finish.
        if (x + advance(line[pos]) > columns && pos > start) break;
        x += advance(line[pos]);
        ++pos;
      }
      if (pos == line.size()) {
        rows.push_back(line.substr(start));
        break;
      }
      // Breaks after the last blank if the row has one, otherwise in the middle of the word. For
      // "ab cdefghijklmn" in ten columns, pos stops at 10 but brk is 3, so the row is "ab " and
      // the long word starts the next one.
      const std::size_t end = brk > start ? brk : pos;
      rows.push_back(line.substr(start, end - start));
      start = end;
    } while (true);
  }
  return rows;
}

// Bytes with many line breaks (CR LF pairs among them), blanks, control bytes and long words.
std::string MixedBytes(std::size_t size, unsigned seed) {
  // mt19937 gives the same numbers for a seed on every platform, so a failing text can be made
  // again from its size and seed.
  std::mt19937 random(seed);
  static constexpr char kPool[] = "abcdefghij      \r\n\r\n\t\x01\x7f\xe9\xff\0";
  const std::string pool(kPool, sizeof kPool - 1);  // the zero byte too, not the terminator
  std::string bytes;
  while (bytes.size() < size) {
    // A run of 200 to 499 bytes can carry the text up to 499 bytes past the size asked for, so the
    // tests compare with bytes.size() and not with that size.
    if (random() % 50 == 0) bytes.append(200 + random() % 300, 'w');  // wider than any row
    bytes.push_back(pool[random() % pool.size()]);
  }
  return bytes;
}

// Cuts the bytes into appends of 1 to most bytes, the last one clipped to what is left. The cuts
// fall anywhere, between a CR and its LF or inside a word, which is what a text built from several
// reads has to cope with.
void AppendInPieces(ReceiveText& text, const std::string& bytes, unsigned seed,
                    std::size_t most = 64, DisplayFormat format = DisplayFormat::Char) {
  std::mt19937 random(seed);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + random() % most, bytes.size() - pos);
    text.Append(std::string_view(bytes).substr(pos, piece), format);
    pos += piece;
  }
}

// The width is set while the text is empty, so the result is settled once the bytes are in.
// Changing the width of a filled text instead leaves a layout to be finished by LayoutSome, which
// other tests here start from.
ReceiveText Laid(const std::string& bytes, std::int64_t width) {
  ReceiveText text;
  text.SetWidth(width);
  text.Append(bytes);
  return text;
}

// pieces are separate appends, in order; rows are what must stand after the last one.
struct BreakCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> rows;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class ReceiveTextBreakTest : public ::testing::TestWithParam<BreakCase> {};

TEST_P(ReceiveTextBreakTest, BreaksLinesAtCrLfAndCrLfAcrossAppends) {
  const BreakCase& c = GetParam();
  // The rows in the table are shorter than 80, so wrapping may not change them and both widths
  // must give the same result.
  for (const std::int64_t width : {std::int64_t{80}, ReceiveText::NoWrap}) {
    SCOPED_TRACE(width == ReceiveText::NoWrap ? "no wrap" : "wrap");
    ReceiveText text;
    text.SetWidth(width);
    std::string all;
    for (const std::string& piece : c.pieces) {
      text.Append(piece);
      all += piece;
    }
    // The breaks stay in the stored text, although the rows leave them out.
    EXPECT_EQ(text.Bytes(0, text.Size()), all);
    EXPECT_EQ(RowTexts(text), c.rows);
  }
}

// A CR ends its line at once, and an LF directly after it belongs to the same break even when it
// comes with a later append. In TwoSplitCrLfInARow the pieces join up to a CR LF CR LF b: two
// breaks and three rows. OnlyBreaksOneByteEach is LF, CR, CR LF: three breaks, so four empty rows.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveTextBreakTest,
    ::testing::Values(
        BreakCase{"Nothing", {}, {""}}, BreakCase{"LfEndsALine", {"ab\ncd"}, {"ab", "cd"}},
        BreakCase{"LoneCrEndsALine", {"ab\rcd"}, {"ab", "cd"}},
        BreakCase{"CrLfIsOneBreak", {"ab\r\ncd"}, {"ab", "cd"}},
        BreakCase{"CrLfSplitOverTwoAppends", {"ab\r", "\ncd"}, {"ab", "cd"}},
        BreakCase{"LfArrivesAlone", {"ab\r", "\n", "cd"}, {"ab", "cd"}},
        BreakCase{"LfCrIsTwoBreaks", {"ab\n\rcd"}, {"ab", "", "cd"}},
        BreakCase{"CrCrLf", {"a\r", "\r", "\nb"}, {"a", "", "b"}},
        BreakCase{"TwoSplitCrLfInARow", {"a\r", "\n\r", "\nb"}, {"a", "", "b"}},
        BreakCase{"CrAtTheEndOpensAnEmptyRow", {"ab\r"}, {"ab", ""}},
        BreakCase{"LfAtTheEndOpensAnEmptyRow", {"ab\n"}, {"ab", ""}},
        BreakCase{"OnlyBreaksOneByteEach", {"\n", "\r", "\r", "\n"}, {"", "", "", ""}},
        BreakCase{"LfAfterTextIsNotPairedWithAnEarlierCr", {"a\rb", "\nc"}, {"a", "b", "c"}},
        BreakCase{"ZeroBytesAreKept",
                  {std::string("a\0", 2), std::string("\0b", 2)},
                  {std::string("a\0\0b", 4)}}),
    [](const ::testing::TestParamInfo<BreakCase>& row) { return std::string(row.param.name); });

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
  // Because 0 stands for none, a row of the table cannot make the zero byte the wide one.
  char wide = 0;  // a byte two units wide, or none
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class ReceiveTextWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ReceiveTextWrapTest, WrapsAtWordBoundariesInTenColumns) {
  const WrapCase& c = GetParam();
  ReceiveText text;
  ReceiveText::Advances advances;
  // The table has an entry for each byte value, so it is filled before one entry is changed.
  // Advances and width are both set before the append, which leaves no old layout to redo.
  advances.fill(1);
  if (c.wide) advances[static_cast<unsigned char>(c.wide)] = 2;
  text.SetAdvances(advances);
  text.SetWidth(10);
  text.Append(c.text);
  EXPECT_EQ(RowTexts(text), c.rows);
}

// Five W of two units fill the ten columns, so the sixth starts the next row. After the nine units
// of abcdefghi one is left, too few for a W, which moves down whole. A tab is no blank here:
// "ab\tcdefghijklm" is cut after ten bytes, not after the tab.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveTextWrapTest,
    ::testing::Values(
        WrapCase{
            "BreaksAfterTheLastBlankThatFits", "hello world again", {"hello ", "world ", "again"}},
        WrapCase{"ExactFitStaysOnOneRow", "abcde fghi", {"abcde fghi"}},
        WrapCase{"LongWordBreaksAnywhere",
                 "abcdefghijklmnopqrstuvwxy",
                 {"abcdefghij", "klmnopqrst", "uvwxy"}},
        WrapCase{"LongWordAfterAShortOne", "ab cdefghijklmn", {"ab ", "cdefghijkl", "mn"}},
        WrapCase{"BlanksHangPastTheEdge", "abcdefghij   klm", {"abcdefghij   ", "klm"}},
        WrapCase{"LeadingBlanksThenALongWord", "  abcdefghijkl", {"  ", "abcdefghij", "kl"}},
        WrapCase{"HardBreakStartsAFreshRow", "abcdefgh\nabcdefgh", {"abcdefgh", "abcdefgh"}},
        WrapCase{"AControlByteIsNoPlaceToBreak", "ab\tcdefghijklm", {"ab\tcdefghi", "jklm"}},
        WrapCase{"WideBytesTakeTwoColumns", "WWWWWWxyz", {"WWWWW", "Wxyz"}, 'W'},
        WrapCase{"AWideByteThatWouldCrossTheEdgeMovesDown", "abcdefghiW", {"abcdefghi", "W"}, 'W'}),
    [](const ::testing::TestParamInfo<WrapCase>& row) { return std::string(row.param.name); });

TEST(ReceiveTextTest, PiecewiseAppendsAcrossBlocksLayOutLikeThePlainWrap) {
  // more than two blocks, so that rows, CR LF pairs and long words straddle block edges
  const std::string bytes = MixedBytes(2 * ReceiveText::BlockSize + 300000, 7);
  for (const std::int64_t width : {std::int64_t{37}, ReceiveText::NoWrap}) {
    SCOPED_TRACE(width == ReceiveText::NoWrap ? "no wrap" : "wrap");
    ReceiveText text;
    text.SetWidth(width);
    AppendInPieces(text, bytes, 11, 5000);
    ASSERT_EQ(text.Size(), bytes.size());
    EXPECT_EQ(text.Bytes(0, text.Size()), bytes);
    const std::vector<std::string> rows = RowTexts(text);
    // For no wrap the plain wrap gets as many columns as there are bytes, a width that no line can
    // exceed.
    EXPECT_EQ(rows, ReferenceRows(bytes, width == ReceiveText::NoWrap ? bytes.size() : 37));
    // The same bytes in one append must give the same rows, so the places where the pieces were
    // cut leave no trace.
    EXPECT_EQ(rows, RowTexts(Laid(bytes, width)));
    // Makes sure that the comparison covered many rows and not a few huge ones.
    EXPECT_GT(rows.size(), 5000u);
  }
}

TEST(ReceiveTextTest, EveryPositionMapsToTheRowHoldingIt) {
  const std::string bytes = MixedBytes(200000, 3);
  for (const std::int64_t width : {std::int64_t{13}, ReceiveText::NoWrap}) {
    SCOPED_TRACE(width == ReceiveText::NoWrap ? "no wrap" : "wrap");
    ReceiveText text;
    text.SetWidth(width);
    AppendInPieces(text, bytes, 1, 4);  // CR LF pairs split between appends among them
    const std::vector<ReceiveText::Row> rows = text.Rows(0, text.RowCount());
    ASSERT_EQ(rows.size(), text.RowCount());
    EXPECT_TRUE(rows.back().last);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // RowAt looks up one row by its number and has to agree with the row that the listing from 0
      // gives.
      const ReceiveText::Row one = text.RowAt(r);
      ASSERT_EQ(one.start, rows[r].start) << "row " << r;
      ASSERT_EQ(one.next, rows[r].next) << "row " << r;
      if (r + 1 < rows.size()) {
        // Each row begins where the one before says its successor does, so the rows cover the text
        // without gap or overlap, breaks included.
        ASSERT_EQ(rows[r + 1].start, rows[r].next);
      }
      // The position at a row's end belongs to that row when a line break follows it. After a
      // wrap, end equals next and the position is the start of the row below, so it is skipped
      // here and checked there. The last row also has end equal to next, but no successor, and
      // keeps the position.
      for (std::size_t p = rows[r].start; p <= rows[r].end; ++p) {
        if (p == rows[r].end && rows[r].end == rows[r].next && !rows[r].last)
          continue;  // starts the next row
        ASSERT_EQ(text.RowOfPos(p), r) << "pos " << p;
      }
    }
  }
}

TEST(ReceiveTextTest, LongRowsAmongShortOnesAreFoundWithoutLosingTheirEnds) {
  // no wrap: a row is a whole line, and these lines are longer than the checkpoint spacing
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += "short " + std::to_string(i) + "\r\n";
  // One such line spans more than three checkpoint spacings, so a lookup that starts from a
  // checkpoint can land in the middle of a row.
  const std::string longLine(3 * ReceiveText::CheckpointBytes + 5, 'L');
  bytes += longLine + "\n" + longLine + "\r\n";
  for (int i = 0; i < 40; ++i) bytes += "tail " + std::to_string(i) + "\n";
  bytes += longLine;
  // A width of 2 to the power of 40 is a real limit that no line here reaches, so it must give the
  // same rows as no wrap.
  for (const std::int64_t width : {ReceiveText::NoWrap, std::int64_t{1} << 40}) {
    ReceiveText text;
    text.SetWidth(width);
    AppendInPieces(text, bytes, 5, 70000);
    const std::vector<std::string> rows = RowTexts(text);
    // 40 short rows, 2 long ones, 40 tails and the last long line make 83. The long ones are thus
    // rows 40, 41 and 82, and the tails start at 42.
    ASSERT_EQ(rows.size(), 83u);
    EXPECT_EQ(rows[39], "short 39");
    EXPECT_EQ(rows[40], longLine);
    EXPECT_EQ(rows[41], longLine);
    EXPECT_EQ(rows[42], "tail 0");
    EXPECT_EQ(rows[82], longLine);
    EXPECT_EQ(text.RowAt(41).next, bytes.find("tail 0"));
    EXPECT_EQ(text.RowOfPos(bytes.find("tail 0") - 1), 41u);  // the LF of the CR LF pair
    EXPECT_EQ(text.RowOfPos(bytes.find("tail 0")), 42u);
    EXPECT_EQ(text.RowOfPos(bytes.size()), 82u);
    // At one unit per byte the widest row measures as many units as the long line has bytes.
    EXPECT_EQ(text.MaxInk(), static_cast<std::int64_t>(longLine.size()));
  }
}

TEST(ReceiveTextTest, LayoutInSlicesEndsExactlyAsAFreshOneAndTakesAppendsOnTheWay) {
  const std::string bytes = MixedBytes(300000, 9);
  const std::string more = MixedBytes(50000, 10);
  ReceiveText text = Laid(bytes, 40);
  // A new width on a filled text does not lay it out again at once: the text is unsettled until
  // LayoutSome returns true.
  text.SetWidth(23);
  ASSERT_FALSE(text.Settled());
  std::size_t slices = 0;
  std::size_t knownBefore = 0;
  while (!text.LayoutSome(4096)) {
    ++slices;
    // the rows already laid out are final; the rest is an estimate of the right size
    const std::size_t known = text.KnownRows();
    // Rows once known stay known: neither a further slice nor the append on the way may lower the
    // count.
    EXPECT_GE(known, knownBefore);
    knownBefore = known;
    if (slices == 20) {
      text.Append(more);  // arrives while the layout is on its way
      EXPECT_FALSE(text.Settled());
    }
    if (slices == 40) {
      const ReceiveText fresh = Laid(bytes + more, 23);
      // The known rows are compared with a fresh layout of the old and new bytes together, because
      // bytes added at the end may not move a row that is already final.
      const std::vector<ReceiveText::Row> exact = fresh.Rows(0, known);
      const std::vector<ReceiveText::Row> sofar = text.Rows(0, known);
      ASSERT_EQ(sofar.size(), exact.size());
      for (std::size_t r = 0; r < known; ++r) ASSERT_EQ(sofar[r].start, exact[r].start) << r;
      const double estimate = static_cast<double>(text.RowCount());
      const auto actual = static_cast<double>(fresh.RowCount());
      // While part of the text is not laid out, RowCount may be off by up to 30 percent either
      // way.
      EXPECT_GT(estimate, actual * 0.7);
      EXPECT_LT(estimate, actual * 1.3);
      // rows past the laid-out part come from a wrap begun near where they should be
      const ReceiveText::Row far = text.RowAt(fresh.RowCount() - 10);
      EXPECT_GT(far.start, text.Size() / 2);
      // The rows at the end can be had before the layout gets there, and the last of them must
      // reach the true end of the text, the appended bytes included.
      const std::vector<ReceiveText::Row> end = text.RowsBeforeEnd(5);
      ASSERT_EQ(end.size(), 5u);
      EXPECT_TRUE(end.back().last);
      EXPECT_EQ(end.back().end, text.Size());
    }
  }
  // The checks at slices 20 and 40 run only if the layout takes that long; without this line a
  // quicker layout would pass without them.
  EXPECT_GT(slices, 40u);
  EXPECT_EQ(RowTexts(text), RowTexts(Laid(bytes + more, 23)));
  EXPECT_EQ(RowTexts(text), ReferenceRows(bytes + more, 23));
}

// before is the width the text is first laid out in, after the one it is changed to.
struct EstimateCase {
  const char* name;
  std::int64_t before;
  std::int64_t after;
};

void PrintTo(const EstimateCase& c, std::ostream* out) { *out << c.name; }

class ReceiveTextEstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(ReceiveTextEstimateTest, RowCountRightAfterAWidthChangeIsNearTheFinalOne) {
  // long lines of short words: the rows of a line go with the width
  std::string bytes;
  std::mt19937 random(5);
  while (bytes.size() < 400000) {
    // Words of 2 to 7 letters and a blank take 5.5 bytes on average, so a line is about 1650 bytes
    // long. That is many rows at each of the widths in the table, and their number then follows
    // the width closely.
    for (int word = 0; word < 300; ++word) bytes += std::string(2 + random() % 6, 'w') + ' ';
    bytes += "\r\n";
  }
  const EstimateCase& c = GetParam();
  ReceiveText text = Laid(bytes, c.before);
  text.SetWidth(c.after);
  // If the text were settled here, the count would be exact and the bounds below would say nothing
  // about the estimate.
  ASSERT_FALSE(text.Settled());
  const auto estimate = static_cast<double>(text.RowCount());
  const auto actual = static_cast<double>(Laid(bytes, c.after).RowCount());
  EXPECT_GT(estimate, actual * 0.7);
  EXPECT_LT(estimate, actual * 1.3);
}

INSTANTIATE_TEST_SUITE_P(Table, ReceiveTextEstimateTest,
                         ::testing::Values(EstimateCase{"Narrower", 40, 23},
                                           EstimateCase{"Wider", 23, 60},
                                           EstimateCase{"MuchNarrower", 200, 30}),
                         [](const ::testing::TestParamInfo<EstimateCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(ReceiveTextTest, NewAdvancesReWrapEverything) {
  const std::string bytes = MixedBytes(30000, 4);
  ReceiveText text = Laid(bytes, 30);
  ReceiveText::Advances doubled;
  doubled.fill(2);
  text.SetAdvances(doubled);
  // The slices do their work in the condition. Rows read before it turns true would partly rest on
  // an estimate.
  while (!text.LayoutSome(1000)) {
  }
  // Characters of two units in a width of 30 break where characters of one unit do in a width of
  // 15.
  EXPECT_EQ(RowTexts(text), ReferenceRows(bytes, 15));
}

TEST(ReceiveTextTest, CharactersOfManyWidthsWrapLikeThePlainWrap) {
  // A fixed-pitch font with a few wide characters, and a proportional one with wide boxes.
  ReceiveText::Advances fixed;
  // Units per character: 3 for most, 7 for the wide ones, 2 for a blank and 1 for \xe9. Unequal
  // widths show a wrap that counts bytes where it should add up advances.
  fixed.fill(3);
  for (const char wide : {'w', 'j', '\t', '\x01', '\xff'})
    fixed[static_cast<unsigned char>(wide)] = 7;
  fixed[' '] = 2;
  fixed[static_cast<unsigned char>('\xe9')] = 1;
  ReceiveText::Advances proportional;
  // Control bytes are 25 units wide. The others get 2 plus the remainder of ch * 7 by 5, so 2 to
  // 6: for 'a', 97 * 7 = 679 leaves 4 and the width is 6.
  for (std::size_t ch = 0; ch < proportional.size(); ++ch)
    proportional[ch] = ch < 32 || ch == 127 ? 25 : static_cast<std::int32_t>(2 + ch * 7 % 5);
  const std::string bytes = MixedBytes(40000, 9);
  for (const ReceiveText::Advances* advances : {&fixed, &proportional}) {
    // Widths 1 and 5 are narrower than some single characters. A w of 7 units fits in neither, yet
    // must still get a row, so that the wrap moves on.
    for (const std::int64_t width : {std::int64_t{1}, std::int64_t{5}, std::int64_t{100}}) {
      ReceiveText text;
      text.SetAdvances(*advances);
      text.SetWidth(width);
      AppendInPieces(text, bytes, 3);
      EXPECT_EQ(RowTexts(text), ReferenceRows(bytes, static_cast<std::size_t>(width), advances))
          << (advances == &fixed ? "fixed" : "proportional") << ", width " << width;
    }
  }
}

TEST(ReceiveTextTest, PositionsKeepCrLfTogetherAndColumnsAreExact) {
  ReceiveText text;
  ReceiveText::Advances advances;
  advances.fill(1);
  advances['W'] = 3;
  text.SetAdvances(advances);
  text.SetWidth(100);
  // Positions: a 0, W 1, blank 2, b 3, CR 4, LF 5, c 6, d 7, two blanks 8 and 9, e 10, f 11, size
  // 12. In the first row a covers units 0 to 1, the W 1 to 4, the blank 4 to 5 and b 5 to 6.
  text.Append("aW b\r\ncd  ef");
  EXPECT_EQ(text.Inside(5), 6u);  // between CR and LF
  EXPECT_EQ(text.Inside(99), text.Size());
  // A step counts CR LF as one character in both directions: from 4 to 6 and back. Position 5 is
  // no place to stop.
  EXPECT_EQ(text.StepRight(4), 6u);
  EXPECT_EQ(text.StepLeft(6), 4u);
  EXPECT_EQ(text.StepLeft(0), 0u);
  const ReceiveText::Row first = text.RowAt(0);
  EXPECT_EQ(text.XOf(first, 2), 4);
  EXPECT_EQ(text.XOf(first, 99), 6);     // no further than the row's end
  // The W runs from unit 1 to 4 with its middle at 2.5, so 2 gives the position before it and 3
  // the one after.
  EXPECT_EQ(text.PosAtX(first, 2), 1u);  // the left half of the W
  EXPECT_EQ(text.PosAtX(first, 3), 2u);  // its right half
  EXPECT_EQ(text.PosAtX(first, 50), 4u);
  EXPECT_EQ(text.WordAt(1), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(text.WordAt(6), (std::pair<std::size_t, std::size_t>{6, 8}));
  // At the end of the text there is no character to the right, and the word that ends there is
  // given.
  EXPECT_EQ(text.WordAt(text.Size()), (std::pair<std::size_t, std::size_t>{10, 12}));

  text.Clear();
  EXPECT_EQ(text.Size(), 0u);
  // An empty text still has one row, so there is a place for position 0.
  EXPECT_EQ(RowTexts(text), std::vector<std::string>{""});
  text.Append("\nb");  // no CR of the old text pairs with it
  EXPECT_EQ(RowTexts(text), (std::vector<std::string>{"", "b"}));
}

// Each piece is appended with its own format and mode. shown is the whole text as it is to be
// read, line breaks included, and rows is the same text wrapped.
struct RunCase {
  const char* name;
  struct Piece {
    std::string bytes;
    DisplayFormat format;
    bool inverted;
  };
  std::vector<Piece> pieces;
  std::string shown;
  std::vector<std::string> rows;  // in ten columns
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class ReceiveTextRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ReceiveTextRunTest, ShowsEachByteInTheFormatAndModeItArrivedUnder) {
  const RunCase& c = GetParam();
  ReceiveText text;
  text.SetWidth(10);
  std::size_t received = 0;
  for (const RunCase::Piece& piece : c.pieces) {
    EXPECT_TRUE(text.Append(piece.bytes, piece.format, piece.inverted));
    received += piece.bytes.size();
  }
  // ByteCount counts the bytes received, Size the characters shown. Three bytes as numbers make
  // ByteCount 3 and Size 12.
  EXPECT_EQ(text.ByteCount(), received);
  EXPECT_EQ(text.Bytes(0, text.Size()), c.shown);
  // Reads the text again one position at a time, since At has to find the byte and the place in
  // its field that Bytes gives for a whole stretch.
  std::string byAt;
  for (std::size_t pos = 0; pos < text.Size(); ++pos) byAt += static_cast<char>(text.At(pos));
  EXPECT_EQ(byAt, c.shown);
  EXPECT_EQ(RowTexts(text), c.rows);
}

constexpr auto kChar = DisplayFormat::Char;
constexpr auto kNum = DisplayFormat::Num;
constexpr auto kHex = DisplayFormat::Hex;

// A number or hex field is four characters, set to the right. Inverted flips the eight bits first:
// A is 65 and shows as 190, and \xf5 becomes 10, an LF that pairs with the CR before it. In a
// field CR and LF are the plain texts 13 and 10 and break nothing. \xf5 and b are separate
// literals because b would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveTextRunTest,
    ::testing::Values(
        RunCase{"NumFields",
                {{std::string("A\0\xff", 3), kNum, false}},
                "  65   0 255",
                {"  65   0 ", "255"}},
        RunCase{"InvertedCharacter", {{"\xbe\xbd", kChar, true}}, "AB", {"AB"}},
        RunCase{"InvertedFields",
                {{std::string("A\0\xff", 3), kNum, true}},
                " 190 255   0",
                {" 190 255   ", "0"}},
        RunCase{
            "FormatAndModeChangeOnTheWay",
            {{"ab", kChar, false}, {"A", kNum, false}, {"\x9c", kChar, true}, {"B", kNum, true}},
            "ab  65c 189",
            {"ab  65c ", "189"}},
        RunCase{"CrAndInvertedLfAreOneBreak",
                {{"a\r", kChar, false},
                 {"\xf5"
                  "b",
                  kChar, true}},
                "a\r\n\x9d",
                {"a", "\x9d"}},
        RunCase{"HexFields",
                {{std::string("\xc6\0\n", 3), kHex, false}},
                " $C6 $00 $0A",
                {" $C6 $00 ", "$0A"}},
        RunCase{"InvertedHexBetweenDecimalAndCharacters",
                {{"A", kNum, false}, {"\x39", kHex, true}, {"z", kChar, false}},
                "  65 $C6z",
                {"  65 $C6z"}},
        RunCase{"FieldsHaveNoLineBreaks",
                {{"\r\n\r\n", kNum, false}},
                "  13  10  13  10",
                {"  13  10  ", "13  10"}}),
    [](const ::testing::TestParamInfo<RunCase>& row) { return std::string(row.param.name); });

TEST(ReceiveTextTest, FieldsWrapAndMapLikeTheSameTextReceivedAsCharacters) {
  // the fields of many bytes laid out from runs must be the rows and positions of their text
  const std::string bytes = MixedBytes(300000, 12);
  // The expected text is made byte by byte with the formatter itself, so the store must show just
  // what that gives.
  std::string fields;
  for (const char ch : bytes) AppendReceivedByte(fields, static_cast<std::uint8_t>(ch), kNum);
  ReceiveText asFields;
  asFields.SetWidth(37);
  AppendInPieces(asFields, bytes, 2, 700, kNum);
  ASSERT_EQ(asFields.Size(), fields.size());
  EXPECT_EQ(asFields.Bytes(0, asFields.Size()), fields);
  EXPECT_EQ(RowTexts(asFields), ReferenceRows(fields, 37));
  const ReceiveText asText = Laid(fields, 37);
  // 997 leaves 1 when divided by 4, so the samples fall on the four places of a field in turn.
  for (std::size_t pos = 0; pos < fields.size(); pos += 997)
    ASSERT_EQ(asFields.RowOfPos(pos), asText.RowOfPos(pos)) << pos;
}

TEST(ReceiveTextTest, KeepsEachByteOnceAndStopsAtItsBudget) {
  ReceiveText text;
  text.SetWidth(40);  // about ten fields a row: many rows
  const std::string block(ReceiveText::BlockSize, 'x');
  // The mode changes with each block, so the bytes are kept in several runs of different modes.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(text.Append(block, kNum, i % 2 == 1));
  // bytes once, and the rows' checkpoints a small share of them
  EXPECT_LE(text.MemoryUse(), 8 * ReceiveText::BlockSize * 104 / 100);
  // Four characters are shown for each byte, yet the bound above leaves room for little more than
  // the bytes: the fields are made when read, not stored.
  EXPECT_EQ(text.Size(), 4 * text.ByteCount());

  // Three and a half blocks: the half cannot hold another block, so exactly three blocks of bytes
  // are expected below.
  const std::size_t budget = 3 * ReceiveText::BlockSize + ReceiveText::BlockSize / 2;
  text.Clear();
  text.SetBudget(budget);
  bool kept = true;
  std::size_t offered = 0;
  // The second condition ends the loop after ten blocks, should the budget not be kept, and the
  // test then fails on kept.
  while (kept && offered < 10 * ReceiveText::BlockSize) {
    kept = text.Append(std::string_view(block).substr(0, 100000), kChar);
    offered += 100000;
  }
  EXPECT_FALSE(kept);
  EXPECT_TRUE(text.Full());
  EXPECT_LE(text.MemoryUse(), budget);
  EXPECT_EQ(text.ByteCount(), 3 * ReceiveText::BlockSize);  // every block it could fill, full
  EXPECT_EQ(text.Bytes(text.Size() - 3, text.Size()), "xxx");
  // Once full, the text refuses even a few bytes and its count stays as it was, until Clear makes
  // room again.
  EXPECT_FALSE(text.Append("more"));
  EXPECT_EQ(text.ByteCount(), 3 * ReceiveText::BlockSize);
  text.Clear();
  EXPECT_TRUE(text.Append("after"));
  EXPECT_EQ(text.Bytes(0, text.Size()), "after");
}

}  // namespace

namespace {

// Each piece is one read with its arrival in milliseconds. lines pairs the position where a line
// starts with the time expected there.
struct TimeCase {
  const char* name;
  struct Piece {
    std::string bytes;
    std::int64_t arrival;
    DisplayFormat format = DisplayFormat::Char;
  };
  std::vector<Piece> pieces;
  std::vector<std::pair<std::size_t, std::int64_t>> lines;  // each line's start and time
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class ReceiveTextTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ReceiveTextTimeTest, EachLineHasTheTimeItsFirstByteArrived) {
  const TimeCase& c = GetParam();
  ReceiveText text;
  for (const TimeCase::Piece& piece : c.pieces)
    text.Append(piece.bytes, piece.format, false, piece.arrival);
  std::vector<std::pair<std::size_t, std::int64_t>> lines;
  // Goes over all positions, so a line start reported in a wrong place fails the test as well as a
  // missing one.
  for (std::size_t pos = 0; pos < text.Size(); ++pos)
    if (text.LineStartsAt(pos)) lines.emplace_back(pos, text.ArrivalAt(pos));
  EXPECT_EQ(lines, c.lines);
}

constexpr std::int64_t kNoTime = ReceiveText::NoTime;

// A line takes the time of its own first byte, not of the break before it. In
// FieldsHoldNoLineStart two number fields fill positions 0 to 7, the LF at 8 came at 2000, and the
// line at 9 has 3000, when the z came. In EveryLineOfAReadTakesItsTime the second read ends the
// line begun at 0, which keeps 1000, and starts lines at 5, 7 and 9, all at 2000.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveTextTimeTest,
    ::testing::Values(
        TimeCase{"SameMillisecondShareIt",
                 {{"a\nb\n", 1000}, {"c\n", 1000}},
                 {{0, 1000}, {2, 1000}, {4, 1000}}},
        TimeCase{"OneMillisecondApartEachHasItsOwn",
                 {{"a\n", 1000}, {"b\n", 1001}, {"c", 1002}},
                 {{0, 1000}, {2, 1001}, {4, 1002}}},
        TimeCase{"EveryLineOfAReadTakesItsTime",
                 {{"ab", 1000}, {"c\r\nd\re\nf", 2000}},
                 {{0, 1000}, {5, 2000}, {7, 2000}, {9, 2000}}},
        TimeCase{"ALineBegunInAnEarlierReadKeepsItsTime",
                 {{"ab", 1000}, {"cd\n", 1005}, {"e", 1010}},
                 {{0, 1000}, {5, 1010}}},
        TimeCase{"CrLfSplitBetweenReads", {{"a\r", 1000}, {"\nb", 2000}}, {{0, 1000}, {3, 2000}}},
        TimeCase{"AfterALoneCrInTheSameRead",
                 {{"a\n", 1000}, {"b\rc", 1001}},
                 {{0, 1000}, {2, 1001}, {4, 1001}}},
        TimeCase{"AfterALoneCrThatEndedTheLastRead",
                 {{"a\r", 1000}, {"b", 1001}},
                 {{0, 1000}, {2, 1001}}},
        TimeCase{"AnEmptyLineAfterALoneCr",
                 {{"a\r", 1000}, {"\r\nb", 1001}},
                 {{0, 1000}, {2, 1001}, {4, 1001}}},
        TimeCase{"AClockSetBack", {{"a\n", 5000}, {"b\n", 1000}}, {{0, 5000}, {2, 1000}}},
        TimeCase{"TimesTurnedOffLeaveLaterLinesWithout",
                 {{"a\n", 1000}, {"b\n", kNoTime}, {"c\n", kNoTime}},
                 {{0, 1000}, {2, kNoTime}, {4, kNoTime}}},
        TimeCase{"LinesBeforeTimesTurnedOnHaveNone",
                 {{"a\n", kNoTime}, {"b\n", 1000}},
                 {{0, kNoTime}, {2, 1000}}},
        TimeCase{"FieldsHoldNoLineStart",
                 {{"\n\n", 1000, DisplayFormat::Num}, {"\n", 2000}, {"z", 3000}},
                 {{0, 1000}, {9, 3000}}}),
    [](const ::testing::TestParamInfo<TimeCase>& row) { return std::string(row.param.name); });

// A starting text that does not end its line gets a CR LF before the first bytes with a time: its
// 8 characters and the break put the new line at 10. One that ends in LF needs none, so the line
// starts at 9.
TEST(ReceiveTextTimes, TheFirstLineReceivedWithATimeStartsAfterTheStartingText) {
  struct Case {
    std::string starting;
    std::int64_t arrival;
    std::string shown;
    std::vector<std::pair<std::size_t, std::int64_t>> lines;
  };
  const Case cases[] = {
      {"Tvmbm,nb", 1000, "Tvmbm,nb\r\nok\n", {{0, kNoTime}, {10, 1000}}},
      {"Tvmbm,nb", kNoTime, "Tvmbm,nbok\n", {{0, kNoTime}}},  // without times, as it always was
      {"Tvmbm,nb\n", 1000, "Tvmbm,nb\nok\n", {{0, kNoTime}, {9, 1000}}},
      {"", 1000, "ok\n", {{0, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starting + " " + std::to_string(c.arrival));
    ReceiveText text;
    text.Append(c.starting);
    // The mark acts on the first append after it. The line keeps the arrival of the o, 1000,
    // although the k comes 5 ms later.
    text.MarkStartingText();
    text.Append("o", DisplayFormat::Char, false, c.arrival);
    text.Append("k\n", DisplayFormat::Char, false, c.arrival + 5);  // no second break
    EXPECT_EQ(text.Bytes(0, text.Size()), c.shown);
    std::vector<std::pair<std::size_t, std::int64_t>> lines;
    for (std::size_t pos = 0; pos < text.Size(); ++pos)
      if (text.LineStartsAt(pos)) lines.emplace_back(pos, text.ArrivalAt(pos));
    EXPECT_EQ(lines, c.lines);
  }
}

// Many lines, through many marks and blocks, looked up in order and at random: each has the
// time it was given, in about two bytes.
TEST(ReceiveTextTimes, ManyLinesKeepTheirTimesCompactly) {
  LineTimes times;
  std::vector<std::pair<std::size_t, std::int64_t>> kept;
  std::size_t pos = 0;
  std::int64_t time = 1'700'000'000'000;
  std::uint32_t seed = 7;
  // The unsigned product wraps at 32 bits by the rules of the language, so the sequence is the
  // same everywhere. Each call also moves the seed on.
  const auto next = [&] { return seed = seed * 1664525U + 1013904223U; };
  constexpr std::size_t kLines = 300'000;
  for (std::size_t i = 0; i < kLines; ++i) {
    const std::uint32_t r = next();
    // Positions grow by at least 1, so lines are added in rising order and without duplicates, and
    // position 0 is left without a line for the check near the end.
    pos += 1 + (r % 5 == 0 ? r % 300 : r % 40);      // mostly short lines, some long
    if (r % 3 == 0) time += (r >> 8) % 50;           // often the same millisecond
    if (r % 10007 == 0) time -= 3'600'000;           // the clock set back an hour
    // 400 days are 34,560,000,000 ms, more than 32 bits can hold, so a difference between two
    // lines must not be cut to that size.
    if (r % 20011 == 0) time += 86'400'000LL * 400;  // a long quiet spell
    times.Add(pos, time);
    kept.emplace_back(pos, time);
  }
  // At most three bytes a line on average, where the position and time held in kept take sixteen.
  EXPECT_LE(times.MemoryUse(), kLines * 3);
  for (std::size_t i = 0; i < kept.size(); ++i) {  // in order, with a position between lines
    ASSERT_EQ(times.At(kept[i].first), kept[i].second) << i;
    if (i + 1 < kept.size() && kept[i + 1].first > kept[i].first + 1) {
      // A position just after a line's start has no time: At answers for exact starts and does not
      // fall back to the line before.
      ASSERT_EQ(times.At(kept[i].first + 1), LineTimes::NoTime) << i;
    }
  }
  // Lookups that jump about must agree with those made in order, so no answer may depend on the
  // one before it.
  for (std::size_t i = 0; i < 20'000; ++i) {
    const auto& [p, t] = kept[next() % kept.size()];
    ASSERT_EQ(times.At(p), t) << p;
  }
  EXPECT_EQ(times.At(0), LineTimes::NoTime);
  EXPECT_EQ(times.At(pos + 1), LineTimes::NoTime);
  times.Clear();
  EXPECT_EQ(times.At(kept.front().first), LineTimes::NoTime);
}

}  // namespace
