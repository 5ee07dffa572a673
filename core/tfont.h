#pragma once
// The display font value: seven properties, Size derived from Height through the screen's logical
// pixels per inch. Pure value, no Qt; platform/ui/qt_font.h turns it into a QFont.
#include <cstdint>
#include <string>

#include "core/tcolor.h"

// a*b/c without overflow, rounded to nearest with halves away from zero (the magnitude is
// rounded, so -10.5 gives -11); c == 0, or a result outside 32 bits, gives -1.
[[nodiscard]] int MulDiv(int a, int b, int c);

// The screen's logical pixels per inch that the designed fonts assume; the program reads the real
// figure once at start and hands it to every Size/Height conversion.
inline constexpr int kDesignPixelsPerInch = 96;

enum TFontPitch : std::uint8_t { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr std::uint8_t DEFAULT_CHARSET = 1;

class TFont {
public:
  std::uint8_t Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  int Height = -11;  // negative: character height in pixels; positive: cell height
  TFontPitch Pitch = fpDefault;
  TFontStyles Style = 0;

  const std::string& Name() const { return name_; }
  // An empty name leaves the face; a longer one is cut to its first 31 characters.
  void SetName(const std::string& name);

  [[nodiscard]] int Size(int pixelsPerInch) const;  // points
  void SetSize(int points, int pixelsPerInch);

  bool operator==(const TFont&) const = default;

private:
  std::string name_ = "MS Sans Serif";
};
