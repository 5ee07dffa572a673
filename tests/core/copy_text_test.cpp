// What a copy of received text gives: line breaks folded to "\n", every other byte as the
// character of the table, as UTF-8, whatever the pieces the text comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/copy_text.h"

namespace {

// The table the receive window copies with: the code page's characters, a byte it leaves
// undefined as the control character of its value.
CopyText::Characters CopyCharacters(CodePage page) {
  CopyText::Characters characters = ByteCharacters(page);
  for (std::size_t byte = 0; byte < characters.size(); ++byte)
    if (characters[byte] == kNoCharacter) characters[byte] = static_cast<char16_t>(byte);
  return characters;
}

struct CopyCase {
  const char* name;
  std::vector<std::string> pieces;
  std::string utf8;
  CodePage page = CodePage::Windows1252;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyTextTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTextTest, FoldsLineBreaksAndEncodesEveryPieceAsUtf8) {
  const CopyCase& c = GetParam();
  const CopyText::Characters characters = CopyCharacters(c.page);
  CopyText measure(characters);
  CopyText write(characters);
  std::string out(c.utf8.size() + 16, '#');
  char* end = out.data();
  std::size_t size = 0;
  std::string whole;
  for (const std::string& piece : c.pieces) {
    size += measure.Utf8Size(piece);
    end = write.WriteUtf8(piece, end);
    whole += piece;
  }
  EXPECT_EQ(size, c.utf8.size());
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())), c.utf8);
  EXPECT_EQ(CopyUtf8(whole, characters), c.utf8);  // in one piece the same
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyTextTest,
    ::testing::Values(
        CopyCase{"PlainTextAsItIs", {"hello world"}, "hello world"},
        CopyCase{"CrLfCrAndLfEachOneNewline", {"a\r\nb\rc\nd"}, "a\nb\nc\nd"},
        CopyCase{"LfCrIsTwo", {"a\n\rb"}, "a\n\nb"},
        CopyCase{"CrLfThenLfIsTwo", {"a\r\n\nb"}, "a\n\nb"},
        CopyCase{"CrCrLfIsTwo", {"a\r\r\nb"}, "a\n\nb"},
        CopyCase{"CrLfSplitBetweenPiecesThenLf", {"a\r", "\n\nb"}, "a\n\nb"},
        CopyCase{"CrLfSplitBetweenPiecesThenLfPiece", {"a\r", "\n", "\nb"}, "a\n\nb"},
        CopyCase{"CrLfSplitBetweenPieces", {"a\r", "\nb"}, "a\nb"},
        CopyCase{"CrLfSplitBeforeAPlainPiece", {"x\xe9\r", "\nplain"}, "x\xc3\xa9\nplain"},
        CopyCase{"CrAloneAtAPieceEnd", {"a\r", "b"}, "a\nb"},
        CopyCase{"LfInALaterPieceAfterTextIsItsOwnBreak", {"a\rb", "\nc"}, "a\nb\nc"},
        CopyCase{"ControlBytesAndZeroAsThemselves",
                 {std::string("\x01\t\0\x7f", 4)},
                 std::string("\x01\t\0\x7f", 4)},
        CopyCase{"Latin1TakesTwoBytes", {"\xe9\xff"}, "\xc3\xa9\xc3\xbf"},
        CopyCase{"EuroSignTakesThree", {"\x80"}, "\xe2\x82\xac"},
        CopyCase{"UndefinedByteAsItsControlCharacter", {"\x81"}, "\xc2\x81"},
        CopyCase{"CentralEuropeanPage", {"\xf5\xfb"}, "\xc5\x91\xc5\xb1", CodePage::Windows1250},
        CopyCase{"EmptyPiecesChangeNothing", {"", "a\r", "", "\n"}, "a\n"}),
    [](const ::testing::TestParamInfo<CopyCase>& row) { return std::string(row.param.name); });

}  // namespace
