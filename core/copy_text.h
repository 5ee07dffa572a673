#pragma once
// What a copy of received text gives: every line break (CR, LF, CR LF) as one "\n", every other
// byte as the character a table gives for it (the code page's, with the control character of the
// byte's value for one the page leaves undefined), written as UTF-8. The text comes in pieces in
// order; a CR LF split between two pieces is still one break.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// CR and LF end a line; a CR followed by an LF is one break.
[[nodiscard]] constexpr bool IsBreak(unsigned char ch) { return ch == '\n' || ch == '\r'; }

class CopyText {
public:
  using Characters = std::array<char16_t, 256>;  // all in the Basic Multilingual Plane

  explicit CopyText(const Characters& characters) : characters_(characters) {}

  // Calls out(byte) for each byte of piece, each line break given as one '\n'.
  template <class Out>
  void Fold(std::string_view piece, Out&& out) {
    for (const char ch : piece) {
      const auto byte = static_cast<unsigned char>(ch);
      if (afterCr_ && byte == '\n') {
        afterCr_ = false;
        continue;
      }
      afterCr_ = byte == '\r';
      out(afterCr_ ? static_cast<unsigned char>('\n') : byte);
    }
  }
  // The UTF-8 bytes the piece adds.
  [[nodiscard]] std::size_t Utf8Size(std::string_view piece);
  // Writes what Utf8Size counted for the same piece at out; returns the end of what it wrote.
  char* WriteUtf8(std::string_view piece, char* out);
  void Restart() { afterCr_ = false; }

private:
  const Characters& characters_;
  bool afterCr_ = false;
};

// The whole copy of `bytes` in one piece.
[[nodiscard]] std::string CopyUtf8(std::string_view bytes, const CopyText::Characters& characters);
