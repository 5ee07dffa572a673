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
  // Positions are kept as a file gives them, even outside their list. The port line holds the
  // port's number less one (COM7: 6), the rate line an appended rate by its value (PortLineOf,
  // BaudLineOf); a value that names nothing leaves its list with no entry selected (-1).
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
inline constexpr int kPortLine = 11;
inline constexpr int kBaudLine = 12;

// The port line for a list entry: "COMn" gives n - 1, for every n from 1; any other entry (none, a
// device from the command line) gives -1.
[[nodiscard]] int PortLineOf(std::string_view entry);
// The rate line for a list position: the first kOldBaudCount positions as they are, an appended
// rate by its value, which old readers take for a position outside the list; none gives -1.
[[nodiscard]] int BaudLineOf(int position);

// What a port or rate line names.
struct LineNames {
  enum Kind {
    NoEntry,  // -1: no entry selected
    Entry,    // the port COM value, or the rate list's position value
    Nothing,  // no port or rate; the list shows no entry, and the user is told (Message)
  } kind = NoEntry;
  int value = -1;
  // "line 12: 99 names no rate ...", 8-bit text, for the kind Nothing; the caller names the file.
  std::string message;
};
// Every value from 0 up names COM(value + 1).
[[nodiscard]] LineNames PortNamedBy(int lineValue);
// Values 0 to 14 name their position; a value from kLowestAddedBaudrate up names that rate, which
// the list offers from then on (OfferBaudrate); the value is the rate's list position.
[[nodiscard]] LineNames BaudNamedBy(int lineValue);
// "line 11: 6 names COM7, which this machine does not have", for a port the machine lacks.
[[nodiscard]] std::string AbsentPortMessage(int comNumber);

// The 21 lines, without breaks; only the receive window's font is written.
// The size line is the font's size at the screen's pixelsPerInch.
[[nodiscard]] std::vector<std::string> SetupToLines(const TSetupRecord& record, int pixelsPerInch);

// A byte 0 ends the text; CR, LF and CR LF each end one line (LF CR ends two); a break at the very
// end adds no empty line; lines after the 21st are dropped.
[[nodiscard]] std::vector<std::string> SplitSetupLines(std::string_view bytes);

// A setup is a few hundred bytes: what lies beyond this many is not read, as what follows a zero
// byte is ignored.
inline constexpr std::size_t kSetupReadLimit = std::size_t{8} << 20;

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
