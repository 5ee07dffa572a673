/*
 * Checks how one of two code pages is chosen, from a locale name or from a Windows ANSI code page
 * number, and how text is converted to that page's bytes and back. Tables pin single choices and
 * conversions; a last loop covers every byte of both pages, so that an undefined byte is marked as
 * such and still survives a round trip.
 */
#include "core/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LocaleCase {
  const char* name;
  const char* locale;
  CodePage page;
};

class CodePageOfLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(CodePageOfLocaleTest, PicksCentralEuropeanOnlyForItsLanguages) {
  EXPECT_EQ(CodePageOfLocale(GetParam().locale), GetParam().page);
}

constexpr CodePage k1250 = CodePage::Windows1250;
constexpr CodePage k1252 = CodePage::Windows1252;

// The language must match exactly and in lower case, so "hun" and "HU_HU" fall back to 1252. The
// part after "@" can override the language: "sr_RS.UTF-8" gives 1252 but with "@latin" 1250, while
// "bs_BA" gives 1250 but with "@cyrillic" 1252. The country matters too, as "sr_ME.UTF-8" gives
// 1250 without a modifier.
const LocaleCase kLocales[] = {
    {"hungarian", "hu_HU.UTF-8", k1250},
    {"czech", "cs_CZ.UTF-8", k1250},
    {"slovak", "sk_SK", k1250},
    {"polish", "pl_PL.ISO-8859-2", k1250},
    {"slovenian", "sl_SI.UTF-8", k1250},
    {"croatian", "hr_HR.UTF-8", k1250},
    {"bosnian", "bs_BA.UTF-8", k1250},
    {"romanian", "ro_RO.UTF-8", k1250},
    {"albanian", "sq_AL.UTF-8", k1250},
    {"language_alone", "hu", k1250},
    {"serbian_latin", "sr_RS.UTF-8@latin", k1250},
    {"serbian_montenegro", "sr_ME.UTF-8", k1250},
    {"serbian_cyrillic", "sr_RS.UTF-8", k1252},
    {"bosnian_cyrillic", "bs_BA@cyrillic", k1252},
    {"english", "en_US.UTF-8", k1252},
    {"german", "de_DE.UTF-8", k1252},
    {"c", "C", k1252},
    {"posix", "POSIX", k1252},
    {"c_utf8", "C.UTF-8", k1252},
    {"empty", "", k1252},
    {"language_prefix_only", "hun", k1252},
    {"upper_case_is_no_language", "HU_HU", k1252},
};

INSTANTIATE_TEST_SUITE_P(Names, CodePageOfLocaleTest, ::testing::ValuesIn(kLocales),
                         [](const auto& row) { return std::string(row.param.name); });

struct AnsiCase {
  const char* name;
  unsigned ansiCodePage;
  CodePage page;
};

class CodePageOfAnsiCodePageTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(CodePageOfAnsiCodePageTest, PicksCentralEuropeanOnlyFor1250) {
  EXPECT_EQ(CodePageOfAnsiCodePage(GetParam().ansiCodePage), GetParam().page);
}

// Anything but 1250 gives 1252, even pages of other scripts, UTF-8 and 0.
const AnsiCase kAnsiPages[] = {
    {"central_european", 1250, k1250}, {"western", 1252, k1252},
    {"cyrillic", 1251, k1252},         {"utf8", 65001, k1252},
    {"japanese", 932, k1252},          {"none", 0, k1252},
};

INSTANTIATE_TEST_SUITE_P(Pages, CodePageOfAnsiCodePageTest, ::testing::ValuesIn(kAnsiPages),
                         [](const auto& row) { return std::string(row.param.name); });

// The text shown may differ from the text given, because a character the page lacks is encoded as
// "?" and stays one when decoded.
struct CharCase {
  const char* name;
  CodePage page;
  std::u16string text;
  std::string bytes;     // what the text becomes
  std::u16string shown;  // what those bytes show as
};

class CodePageTextTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(CodePageTextTest, EncodesAndDecodes) {
  const CharCase& c = GetParam();
  EXPECT_EQ(EncodeText(c.page, c.text), c.bytes);
  EXPECT_EQ(DecodeText(c.page, c.bytes), c.shown);
}

// A surrogate pair counts as one character and gives one "?", while each lone surrogate gives its
// own. In 1252 byte 0x81 is undefined, so U+0081 stands for it both ways; byte 0x80 is the euro
// sign, so U+0080 has no byte and becomes "?".
const CharCase kChars[] = {
    {"ascii", k1250, u"Ab(0)~", "Ab(0)~", u"Ab(0)~"},
    {"hungarian_in_1250", k1250, u"őűŐŰ€", "\xF5\xFB\xD5\xDB\x80", u"őűŐŰ€"},
    {"hungarian_in_1252", k1252, u"őűé€", "??\xE9\x80", u"??é€"},
    {"f5_in_1252_is_o_tilde", k1252, u"õ", "\xF5", u"õ"},
    {"latin1_letters_1250_lacks", k1250, u"õñ", "??", u"??"},
    {"western_quotes_both", k1250, u"„”", "\x84\x94", u"„”"},
    {"outside_the_bmp_is_one_question_mark", k1250, u"a\U0001F600b", "a?b", u"a?b"},
    {"lone_surrogates", k1252, std::u16string{u'x', char16_t(0xD83D), u'y', char16_t(0xDE00)},
     "x?y?", u"x?y?"},
    {"undefined_byte_round_trips", k1252, std::u16string(1, char16_t(0x81)), "\x81",
     std::u16string(1, char16_t(0x81))},
    {"character_of_a_defined_byte_is_not_its_c1", k1252, std::u16string(1, char16_t(0x80)), "?",
     u"?"},
    {"zero_byte", k1250, std::u16string(1, u'\0'), std::string(1, '\0'), std::u16string(1, u'\0')},
};

INSTANTIATE_TEST_SUITE_P(Texts, CodePageTextTest, ::testing::ValuesIn(kChars),
                         [](const auto& row) { return std::string(row.param.name); });

// Every byte comes back from its character, and exactly the bytes each page leaves out are marked.
TEST(CodePage, EveryByteSurvivesTheWayThereAndBack) {
  // The bytes each page leaves undefined. 0x83 and 0x88 are undefined only in 1250, and 0x8D, 0x8F
  // and 0x9D only in 1252, so the two lists can't be shared.
  const std::string undefined1250 = "\x81\x83\x88\x90\x98";
  const std::string undefined1252 = "\x81\x8D\x8F\x90\x9D";
  for (const CodePage page : {k1250, k1252}) {
    const std::string& undefined = page == k1250 ? undefined1250 : undefined1252;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      EXPECT_EQ(EncodeText(page, DecodeText(page, byte)), byte) << b;
      // ByteCharacters marks an undefined byte with kNoCharacter, although DecodeText still gives
      // it a character that encodes back. The mark must appear for the listed bytes and no others,
      // so both directions are compared.
      const bool marked = ByteCharacters(page)[static_cast<std::size_t>(b)] == kNoCharacter;
      EXPECT_EQ(marked, undefined.find(static_cast<char>(b)) != std::string::npos) << b;
    }
  }
}

}  // namespace
