/*
 * Converts text between UTF-16 and two 8-bit code pages, and picks the page from a locale name or
 * a Windows code page number. Two upper halves are the source of everything: MakeTable puts ASCII
 * below them for the way from byte to character, and Reverse inverts the result for the way back.
 * The tables are local statics, built on first use and constant afterwards. Both directions pair
 * an undefined byte with the control character of its value, which is what lets arbitrary bytes
 * survive decoding and encoding.
 */
#include "core/code_page.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr char16_t kNone = kNoCharacter;

// The upper halves, 0x80 to 0xFF; the lower half is ASCII in both.
constexpr char16_t kUpper1250[128] = {
    0x20AC, kNone,  0x201A, kNone,  0x201E, 0x2026, 0x2020, 0x2021,  // 80
    kNone,  0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    kNone,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kNone,  0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// From 0xA0 on each entry equals its byte value; only the first 32 differ.
constexpr char16_t kUpper1252[128] = {
    0x20AC, kNone,  0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kNone,  0x017D, kNone,   // 88
    kNone,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kNone,  0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Taking the half as a reference to an array of 128 makes a table of another length fail to
// compile.
std::array<char16_t, 256> MakeTable(const char16_t (&upper)[128]) {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(i);
  for (std::size_t i = 0; i < 128; ++i) table[128 + i] = upper[i];
  return table;
}

// Every BMP character to its byte, 0 for "none" (the character 0 is byte 0 and is looked at
// before). A byte that the page leaves undefined is reached from the C1 character of its value.
struct Reverse {
  // Has an entry for each UTF-16 code unit, so a lookup is a plain index with no range check. In
  // Windows-1250 byte 0x8A sets bytes[0x0160] to 0x8A, and the undefined 0x81 sets bytes[0x81] to
  // 0x81.
  explicit Reverse(const std::array<char16_t, 256>& table) : bytes(65536, 0) {
    for (int b = 1; b < 256; ++b) {
      const char16_t ch = table[static_cast<std::size_t>(b)];
      bytes[ch == kNoCharacter ? static_cast<std::size_t>(b) : ch] = static_cast<std::uint8_t>(b);
    }
  }
  std::vector<std::uint8_t> bytes;
};

// The first call builds both reverse tables, 64 KB each, whichever page it asks for.
const Reverse& ReverseOf(CodePage page) {
  static const Reverse r1250(ByteCharacters(CodePage::Windows1250));
  static const Reverse r1252(ByteCharacters(CodePage::Windows1252));
  return page == CodePage::Windows1250 ? r1250 : r1252;
}

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(char16_t ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

}  // namespace

CodePage CodePageOfLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  const std::size_t at = name.find('@');
  const std::string_view modifier =
      at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
  // "hu_HU.UTF-8" gives "hu"; a name without separators, such as "C", stays whole because substr
  // takes npos as "to the end".
  const std::string_view language = name.substr(0, name.find_first_of("_.@"));
  // Two characters after the underscore: "sr_ME.UTF-8" gives "ME". Fewer are taken when the name
  // ends sooner.
  const std::string_view territory = name.find('_') == std::string_view::npos
                                         ? std::string_view()
                                         : name.substr(name.find('_') + 1, 2);
  // The comparison is exact and case-sensitive. A listed language still gets the default page with
  // the Cyrillic modifier, as in "bs_BA@cyrillic".
  for (const std::string_view central : {"hu", "cs", "sk", "pl", "sl", "hr", "bs", "ro", "sq"}) {
    if (language == central)
      return modifier == "cyrillic" ? CodePage::Windows1252 : CodePage::Windows1250;
  }
  // Serbian is written in Latin letters with the "latin" modifier, and in Montenegro
  if (language == "sr" && (modifier == "latin" || (territory == "ME" && modifier != "cyrillic")))
    return CodePage::Windows1250;
  return CodePage::Windows1252;
}

CodePage CodePageOfAnsiCodePage(unsigned ansiCodePage) {
  return ansiCodePage == 1250 ? CodePage::Windows1250 : CodePage::Windows1252;
}

const std::array<char16_t, 256>& ByteCharacters(CodePage page) {
  static const std::array<char16_t, 256> t1250 = MakeTable(kUpper1250);
  static const std::array<char16_t, 256> t1252 = MakeTable(kUpper1252);
  return page == CodePage::Windows1250 ? t1250 : t1252;
}

std::string EncodeText(CodePage page, std::u16string_view text) {
  const std::vector<std::uint8_t>& bytes = ReverseOf(page).bytes;
  std::string out;
  // No character gives more bytes than it has code units, so the size of the text is enough room;
  // pairs leave some over, which the last resize cuts off.
  out.resize(text.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    // Character 0 has to leave here: its entry in the reverse table is 0, which would come out as
    // "?".
    if (ch < 0x80) {
      out[n++] = static_cast<char>(ch);
      continue;
    }
    // a character outside the BMP is two code units and one "?"
    if (IsHighSurrogate(ch) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
    // After a pair ch is still the high surrogate. No page maps a byte to a surrogate, so a pair
    // and a lone surrogate both read 0 here and give one "?".
    const std::uint8_t b = bytes[ch];
    out[n++] = b != 0 ? static_cast<char>(b) : '?';
  }
  out.resize(n);
  return out;
}

std::u16string DecodeText(CodePage page, std::string_view bytes) {
  const std::array<char16_t, 256>& table = ByteCharacters(page);
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte of 0x80 or more would otherwise be a negative index.
    const auto b = static_cast<unsigned char>(bytes[i]);
    // In Windows-1252 byte 0x80 becomes U+20AC, and the undefined 0x81 becomes U+0081.
    out[i] = table[b] == kNoCharacter ? static_cast<char16_t>(b) : table[b];
  }
  return out;
}
