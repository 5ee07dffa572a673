#pragma once
// The 8-bit code page of the data path and the setup file: one byte per character, Windows-1250
// for the Central European languages, Windows-1252 for all others. Chosen once at start from the
// locale and handed to whatever converts between bytes and characters.
//
// Does: byte to character and character to byte, both ways for text. Does not: read the
// environment, or keep any state; the tables are fixed.
#include <array>
#include <string>
#include <string_view>

enum class CodePage { Windows1250, Windows1252 };

// The code page for a locale name as the environment gives it ("hu_HU.UTF-8", "sr_RS@latin",
// "C"): Windows-1250 for Hungarian, Czech, Slovak, Polish, Slovenian, Croatian, Bosnian, Serbian
// in Latin letters, Romanian and Albanian; Windows-1252 for every other name, an empty one too.
[[nodiscard]] CodePage CodePageOfLocale(std::string_view localeName);

// The code page for a Windows system's ANSI code page number (GetACP): Windows-1250 for 1250,
// Windows-1252 for every other, whose bytes this program cannot show otherwise.
[[nodiscard]] CodePage CodePageOfAnsiCodePage(unsigned ansiCodePage);

// Marks a byte that the code page leaves undefined.
inline constexpr char16_t kNoCharacter = 0xFFFF;

// The character of each byte, kNoCharacter for the bytes the page leaves undefined. Every
// defined character is in the Basic Multilingual Plane.
[[nodiscard]] const std::array<char16_t, 256>& ByteCharacters(CodePage page);

// UTF-16 text to bytes, one per character: a character the page lacks becomes one "?", also one
// outside the Basic Multilingual Plane (a surrogate pair) and a lone surrogate.
[[nodiscard]] std::string EncodeText(CodePage page, std::u16string_view text);

// Bytes to UTF-16 text. A byte the page leaves undefined becomes the control character of the
// same value (U+0081 for 0x81), which EncodeText turns back into that byte, so any bytes survive
// the way there and back.
[[nodiscard]] std::u16string DecodeText(CodePage page, std::string_view bytes);
