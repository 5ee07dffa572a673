/*
 * Produces the UTF-8 copy in two passes, one measuring and one writing, so the output can be
 * allocated at its exact size. Both must see the same pieces from the same starting state, because
 * afterCr_ carries a final CR over to the next piece.
 */
#include "core/copy_text.h"

#include <cstring>

namespace {

// A piece with no CR and nothing above 127 is copied as it is.
bool Plain(std::string_view piece) {
  // The OR of all bytes reaches 0x80 as soon as one of them does.
  unsigned char high = 0;
  for (const char ch : piece) high |= static_cast<unsigned char>(ch);
  return high < 0x80 && std::memchr(piece.data(), '\r', piece.size()) == nullptr;
}

std::size_t Utf8Length(char16_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3; }

}  // namespace

std::size_t CopyText::Utf8Size(std::string_view piece) {
  // Returns before touching afterCr_, so an empty piece between CR and LF does not split the
  // break.
  if (piece.empty()) return 0;
  std::size_t size = 0;
  if (afterCr_ && piece.front() == '\n') {  // the LF of a CR LF split between pieces
    piece.remove_prefix(1);
    afterCr_ = false;
  }
  if (Plain(piece)) {
    afterCr_ = false;
    return piece.size();
  }
  Fold(piece, [&](unsigned char byte) { size += byte < 0x80 ? 1 : Utf8Length(characters_[byte]); });
  return size;
}

char* CopyText::WriteUtf8(std::string_view piece, char* out) {
  if (piece.empty()) return out;
  // Has to precede the Plain test, which would copy this LF as a second break.
  if (afterCr_ && piece.front() == '\n') {
    piece.remove_prefix(1);
    afterCr_ = false;
  }
  if (Plain(piece)) {
    afterCr_ = false;
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
  }
  Fold(piece, [&](unsigned char byte) {
    const char16_t ch = byte < 0x80 ? char16_t{byte} : characters_[byte];
    if (ch < 0x80) {
      *out++ = static_cast<char>(ch);
    } else if (ch < 0x800) {
      *out++ = static_cast<char>(0xc0 | ch >> 6);
      *out++ = static_cast<char>(0x80 | (ch & 0x3f));
    } else {
      *out++ = static_cast<char>(0xe0 | ch >> 12);
      *out++ = static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
      *out++ = static_cast<char>(0x80 | (ch & 0x3f));
    }
  });
  return out;
}

std::string CopyUtf8(std::string_view bytes, const CopyText::Characters& characters) {
  CopyText measure(characters);
  std::string out(measure.Utf8Size(bytes), '\0');
  // A fresh object, since measuring "\na\r" leaves afterCr_ set and the first LF would then be
  // dropped.
  CopyText write(characters);
  write.WriteUtf8(bytes, out.data());
  return out;
}
