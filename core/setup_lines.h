#pragma once
// The setup file: what it carries, its 21 lines, and how its bytes split into lines.
// Pure: no widgets, no files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/captions.h"
#include "core/tfont.h"

// The receive window's designed font; the transmit window starts with the main window's font,
// a default TFont.
[[nodiscard]] inline TFont StartReceiveFont() {
  TFont font;
  font.Height = -16;
  font.Style = fsBold | fsItalic;
  return font;
}

// The members start with the values the controls have right after start-up.
struct TSetupRecord {
  TFont receiveFont = StartReceiveFont();  // RichEdit1
  TFont transmitFont;                      // RichEdit2
  // Positions are kept as a file gives them, even outside their list; the window shows such a
  // position as no entry selected (-1) when the record is put back into the lists.
  int portPosition = 0;                                   // ComboBox4, -1 when none selected
  int baudPosition = 0;                                   // ComboBox1
  int databitsPosition = 4;                               // ComboBox2
  int stopbitsPosition = 0;                               // ComboBox3
  int parityPosition = 0;                                 // ComboBox5
  std::string dtrCaption = kLineCleared;                  // Panel6
  std::string rtsCaption = kLineCleared;                  // Panel7
  std::string receiveModeCaption = kNormal;               // Panel4
  std::string transmitModeCaption = kNormal;              // Panel5
  std::string receiveTimeoutText = kDefaultTimeoutText;   // Edit1
  std::string transmitTimeoutText = kDefaultTimeoutText;  // Edit2

  bool operator==(const TSetupRecord&) const = default;
};

inline constexpr int kSetupLineCount = 21;

// The 21 lines, without breaks; only the receive window's font is written.
// The size line is the font's size at the screen's pixelsPerInch.
[[nodiscard]] std::vector<std::string> SetupToLines(const TSetupRecord& record, int pixelsPerInch);

// A byte 0 ends the text; CR, LF and CR LF each end one line (LF CR ends two); a break at the very
// end adds no empty line; lines after the 21st are dropped.
[[nodiscard]] std::vector<std::string> SplitSetupLines(std::string_view bytes);

// A bad line is quoted in its message up to this many characters, then "\x85" (the ellipsis of the
// 8-bit code pages), so that a file of one huge line still gives a message one can read.
inline constexpr std::size_t kQuotedLineMax = 200;

struct SetupLoadResult {
  enum Kind { Ok, MissingLine, NotANumber } kind = Ok;
  int lineIndex = -1;    // MissingLine: the 0-based index of the line the file lacks
  std::string lineText;  // NotANumber: the whole line
  // "List index out of bounds (%d)" or "'%s' is not a valid integer value", 8-bit text; empty
  // when Ok.
  [[nodiscard]] std::string Message() const;
};

// Works through the steps in order and stops at the first that fails; what earlier steps changed
// stays in the record.
// The size line becomes a height at the screen's pixelsPerInch.
[[nodiscard]] SetupLoadResult ApplySetupLines(const std::vector<std::string>& lines,
                                              TSetupRecord& record, int pixelsPerInch);
