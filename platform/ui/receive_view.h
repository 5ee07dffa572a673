#pragma once
// The receive window: a read-only scroll view over a byte buffer.
//
// Does: appends in amortized constant time, wraps at word boundaries (or not at all) keeping only
// the row count and a few row starts, works out a row's text only to draw or hit it, paints only
// the visible rows, repaints at most about 60 times a second, follows the end while
// the view is scrolled to the bottom, selection by mouse and keyboard, copy (Ctrl+C and a context
// menu), scrolling by keys and wheel. CR, LF and CR LF break the line. The other codes 0-31 and
// 127, tab included, show as control pictures: a small filled box with the code's name ("ESC",
// "HT", "DEL"), drawn by the view itself because the usual fonts have no glyphs for Unicode's
// control pictures (U+2400 block). 128-159, which Latin-1 leaves without a character, show the
// same way with their hex value ("9B"); 160-255 as Latin-1 characters, the soft hyphen as "-"
// (drawn as a character it would vanish).
// Does not: edit, trim, or interpret the bytes in any other way.
//
// Layout: the text is cut into visual rows by a greedy left-to-right wrap over byte advances
// (one table of 256 widths per font, in 1/64 pixels). Blanks hang at the end of a row, a row breaks
// after its last blank, and a word wider than the row breaks anywhere. Only the start of every
// RowsPerCheckpoint-th row is kept; any other row is found by wrapping forward from the
// checkpoint before it. Appending continues the wrap of the last row where it stopped, so an
// append costs what its own bytes cost. A change of width, font or wrap mode wraps everything
// once (20 to 40 ms per 10 MB). With wrapping off a row is a whole line: drawing a line of
// megabytes scrolled far to the right costs a pass over it.
//
// Copy gives the bytes as Latin-1 characters with every line break (CR, LF, CR LF) as "\n";
// the other control bytes are copied as themselves, not as the symbols shown for them.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QTimer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"

class ReceiveView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit ReceiveView(QWidget* parent = nullptr);

  void Append(std::string_view bytes);  // every byte as given, zero bytes included
  void Clear();
  void SetText(std::string_view bytes);
  [[nodiscard]] const std::string& Bytes() const;  // everything the view holds

  // The character each byte shows as, kNoCharacter (core/code_page.h) for a byte shown as its hex
  // value in a box; the codes 0-31 and 127 show as named boxes whatever the table says. Copy gives
  // a byte without a character as the control character of its value. Latin-1 with 128-159 as hex
  // boxes until set.
  void SetByteCharacters(const std::array<char16_t, 256>& characters);
  void SetTextFont(const QFont& font);
  void SetTextColor(const QColor& color);
  void SetWordWrap(bool on);
  [[nodiscard]] QFont TextFont() const { return textFont_; }
  [[nodiscard]] QColor TextColor() const { return textColor_; }
  [[nodiscard]] bool WordWrap() const { return wordWrap_; }

  [[nodiscard]] QString SelectedText() const;
  void SelectAll();
  void Copy() const;
  // Selects the bytes from `anchor` to `cursor` (either order); positions are clamped to the text.
  void Select(std::size_t anchor, std::size_t cursor);

  // The visual rows as laid out for the present width and font (row text without its break).
  [[nodiscard]] std::size_t VisualRowCount() const { return rowsClosed_ + 1; }
  [[nodiscard]] std::string VisualRow(std::size_t row) const;
  // Brings the scroll bars and the picture up to date with the appends so far, at once rather
  // than at the next repaint tick.
  void FlushUpdates();

  static constexpr std::size_t RowsPerCheckpoint = 16;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // Where the wrap of one row stands: the row began at rowStart, bytes before pos are placed.
  struct WrapState {
    std::size_t rowStart = 0;
    std::size_t pos = 0;
    std::int64_t x = 0;          // width of [rowStart, pos)
    std::size_t brk = 0;         // just after the last blank of the row; rowStart when none
    std::int64_t ink = 0;        // width up to the end of the last non-blank
    std::int64_t inkAtBrk = 0;   // ink when the last blank was placed
  };
  enum class RowEndKind { Open, Wrapped, Break };
  struct RowEnd {
    RowEndKind kind = RowEndKind::Open;
    std::size_t end = 0;   // end of the row's text, its break bytes excluded
    std::size_t next = 0;  // start of the next row
    std::int64_t ink = 0;
  };
  struct Row {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    bool last = false;
  };

  // The name in a byte's control picture, or nullptr for a byte drawn as a character.
  [[nodiscard]] const char* SymbolName(unsigned char byte) const;
  [[nodiscard]] QChar DisplayChar(unsigned char byte) const;

  [[nodiscard]] RowEnd ContinueRow(WrapState& state) const;
  void LayoutTail();
  void Relayout();
  [[nodiscard]] Row RowFrom(std::size_t start) const;
  [[nodiscard]] Row RowAt(std::size_t row) const;
  [[nodiscard]] std::size_t RowOfPos(std::size_t pos) const;
  [[nodiscard]] std::int64_t XOf(const Row& row, std::size_t pos) const;
  [[nodiscard]] std::size_t PosAtX(const Row& row, std::int64_t x) const;
  [[nodiscard]] std::size_t HitTest(QPoint point) const;
  [[nodiscard]] std::size_t StepLeft(std::size_t pos) const;
  [[nodiscard]] std::size_t StepRight(std::size_t pos) const;
  [[nodiscard]] std::int64_t WrapWidth() const;
  [[nodiscard]] int VisibleRows() const;
  [[nodiscard]] bool AtEnd() const;
  void ApplyPending();
  void UpdateScrollBars();
  void EnsureVisible(std::size_t pos);
  void MoveCursor(int key, bool ctrl);
  void AutoScroll();
  void DrawRow(QPainter& painter, const Row& row, int y) const;
  void DrawSymbol(QPainter& painter, unsigned char byte, qreal left, int y, const QColor& ink,
                  const QColor& paper) const;

  std::string bytes_;
  std::vector<std::size_t> checkpoints_{0};  // start of rows 0, K, 2K, ...
  std::size_t rowsClosed_ = 0;               // rows before the open last row
  WrapState tail_;                           // the wrap of the open last row
  std::int64_t maxInk_ = 0;                  // widest row, for the horizontal scroll bar
  std::int64_t wrapWidth_ = 0;               // the width the layout was made for

  QFont textFont_;
  QFont drawFont_;
  QFont symbolFont_;
  QColor textColor_;
  std::array<std::int32_t, 256> advance_{};  // 1/64 pixels
  int rowHeight_ = 1;
  qreal ascent_ = 0;
  qreal symbolHeight_ = 0;
  std::array<bool, 256> isSymbol_{};
  std::array<char16_t, 256> characters_{};
  bool wordWrap_ = true;

  std::size_t anchor_ = 0;
  std::size_t cursor_ = 0;
  bool dragging_ = false;
  QPoint dragPoint_;
  QTimer autoScrollTimer_;

  QTimer updateTimer_;
  bool updatePending_ = false;
};
