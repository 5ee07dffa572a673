#pragma once
// The receive window: a read-only scroll view over the bytes and rows of a ReceiveText.
//
// Does: appends in constant time per byte, find (ReceiveFind), repaints at most 30 times a second
// and then only the rows an append changed (moving the rest up when it follows the end),
// runs no timer while nothing arrives, follows the end while the view is scrolled to the bottom,
// selection by mouse and keyboard, copy (Ctrl+C and a context menu), scrolling by keys and wheel. A
// change of width, font or wrapping lays out the rows in view at once and the rest in slices of a
// few milliseconds between events; meanwhile the view stays on the bytes it showed and the vertical
// scroll bar is an estimate. Does not: edit, trim, or interpret the bytes in any other way.
//
// How a byte is drawn comes from one table of 256 glyphs (SetGlyphs; ReceiveRowPainter draws the
// rows): a character, or a small filled box with a short name in it. The table a view starts with
// shows the control codes as named boxes, 128-159 by their hex value, the others as Latin-1
// characters. CR, LF and CR LF break the line.
//
// Copy gives the bytes as Latin-1 characters with every line break (CR, LF, CR LF) as "\n"; the
// other control bytes, zero included, are copied as themselves, not as the boxes shown for them.
// A selection larger than CopyLimit() is not copied: an error box says so.
//
// The view keeps bytes up to a budget set when it is made from the memory the process may use
// (MemoryRoom), less a reserve for the windows, the error box and a copy; the copy limit comes
// from the same room. When the budget or the memory runs out while bytes are appended, the view
// keeps what it holds, says so once in an error box shown once the caller has returned to the
// event loop, and takes no more bytes until it is cleared.
//
// Its parts, each in a file of its own: the scroll bars (quiet_scroll_bar.*), the row painter
// (receive_row_painter.*), what assistive technology reads (receive_view_accessible.*, over
// AccessibleText), selection, clipboard and the text as shown (receive_view_selection.cpp), keys
// and mouse (receive_view_input.cpp), the find field (receive_find.*, over FindTarget);
// receive_view.cpp keeps construction, the layout in slices, the content, the look and scrolling.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/receive_text.h"
#include "core/text_search.h"
#include "platform/ui/find_target.h"
#include "platform/ui/receive_row_painter.h"
#include "platform/ui/receive_view_accessible.h"

class QMenu;
class ReceiveFind;

class ReceiveView : public QAbstractScrollArea, public FindTarget, public AccessibleText {
  Q_OBJECT
public:
  explicit ReceiveView(QWidget* parent = nullptr);

  // Every byte as received, zero bytes included, shown in the format and mode given. When the
  // budget or the memory runs out, the bytes that fitted are kept, the box is shown, and appends
  // do nothing until Clear().
  // arrival: when the bytes came (ms since the epoch), ReceiveText::NoTime for none.
  void Append(std::string_view bytes, DisplayFormat format = DisplayFormat::Char,
              bool inverted = false, std::int64_t arrival = ReceiveText::NoTime);
  void Clear();
  void SetText(std::string_view bytes);  // a starting text: no received line (see ReceiveText)
  // Sets the store's budget and the copy limit for `room` bytes of memory the process may use.
  void SetMemoryRoom(std::size_t room);
  [[nodiscard]] std::size_t Size() const override { return text_.Size(); }  // characters shown
  [[nodiscard]] std::size_t ReceivedBytes() const { return text_.ByteCount(); }
  [[nodiscard]] std::string Bytes() const { return text_.Bytes(0, text_.Size()); }  // a copy
  [[nodiscard]] const ReceiveText& Text() const override { return text_; }
  [[nodiscard]] bool Full() const { return full_; }

  static GlyphTable Latin1Glyphs() {  // the table a new view starts with
    return ReceiveRowPainter::Latin1Glyphs();
  }
  // The character each byte shows as, kNoCharacter (core/code_page.h) for a byte shown as its hex
  // value in a box; the codes 0-31 and 127 show as named boxes whatever the table says. Copy gives
  // a byte without a character as the control character of its value.
  void SetByteCharacters(const std::array<char16_t, 256>& characters);
  void SetGlyphs(const GlyphTable& glyphs);
  void SetTextFont(const QFont& font);
  void SetTextColor(const QColor& color);
  void SetWordWrap(bool on);
  // Times of arrival in a margin before each row that starts a received line, local time
  // ("HH:MM:SS.mmm "); Copy gives each line with its time in front.
  void SetShowTimes(bool on);
  [[nodiscard]] bool ShowTimes() const { return showTimes_; }
  [[nodiscard]] static QString TimeOfDay(std::int64_t msSinceEpoch) {
    return ReceiveRowPainter::TimeOfDay(msSinceEpoch);
  }
  [[nodiscard]] QFont TextFont() const { return textFont_; }
  [[nodiscard]] QColor TextColor() const { return textColor_; }
  [[nodiscard]] bool WordWrap() const { return wordWrap_; }

  [[nodiscard]] QString SelectedText() const;
  // The last bytes, at most `count`, as the characters they show as: what assistive technology
  // reads as the window's value.
  [[nodiscard]] QString TailText(std::size_t count) const override;
  // The characters of [from, to) as shown, one for each: what assistive technology reads.
  [[nodiscard]] QString ShownText(std::size_t from, std::size_t to) const override;
  [[nodiscard]] QByteArray SelectedUtf8() const;  // what a copy puts on the clipboard
  // What a copy of the bytes from start to end gives; positions are clamped to the text.
  [[nodiscard]] QByteArray Utf8Of(std::size_t start, std::size_t end) const;
  [[nodiscard]] std::size_t SelectionSize() const;
  void SelectAll();
  void Copy() const;
  // An entry of the window's owner, shown on the context menu below a separator.
  // Selects the bytes from `anchor` to `cursor` (either order); positions are clamped to the text.
  void Select(std::size_t anchor, std::size_t cursor) override;
  [[nodiscard]] std::size_t CopyLimit() const { return copyLimit_; }
  void SetCopyLimit(std::size_t bytes) { copyLimit_ = bytes; }
  static constexpr std::size_t DefaultCopyLimit = std::size_t{256} << 20;

  // Find: the field over the window's corner (Ctrl+F); what it searches for as the characters the
  // window shows, none when a character of the text is shown by no byte; each character's lower
  // case; the match selected and scrolled into view.
  void ShowFind();
  [[nodiscard]] ReceiveFind* Find() const { return find_; }
  [[nodiscard]] std::optional<std::string> ShownCharactersOf(const QString& text) const override;
  [[nodiscard]] TextSearch::Fold CaseFold() const override;
  [[nodiscard]] std::pair<std::size_t, std::size_t> Selection() const override {
    return {std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
  }
  [[nodiscard]] std::size_t TopPosition() const override { return TopPos(); }
  void Reveal(std::size_t from, std::size_t to) override;
  [[nodiscard]] QRect FindArea() const override;
  void EndFind() override;
  // Adds the program's own entries below Copy and Select All each time the menu opens.
  void SetMenuExtension(std::function<void(QMenu&)> extend) { extendMenu_ = std::move(extend); }

  // The visual rows as laid out for the present width and font (row text without its break).
  // Until the layout has caught up (LayoutSettled()), the count is an estimate.
  [[nodiscard]] std::size_t VisualRowCount() const { return text_.RowCount(); }
  [[nodiscard]] std::string VisualRow(std::size_t row) const;
  [[nodiscard]] bool LayoutSettled() const { return text_.Settled(); }
  // Brings the layout, the scroll bars and the picture up to date at once rather than in slices
  // and at the next repaint tick.
  void FlushUpdates();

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
  using Row = ReceiveText::Row;

  // A selection made is offered as the X11 primary selection, where the system has one (a middle
  // click pastes it elsewhere); its text is made only when another program asks for it.
  void OfferSelection();

  void MeasureGlyphs();
  void AnnounceAppended();  // one text-changed event for what came since the last
  // Runs change (which gives the layout new advances or a new width), keeping the view on the
  // bytes it shows, or on the end when it follows the end.
  template <class Change>
  void Rewrap(Change&& change);
  void LayoutSlice();
  [[nodiscard]] std::vector<Row> ShownRows() const;
  [[nodiscard]] std::size_t TopPos() const;
  [[nodiscard]] std::size_t HitTest(QPoint point) const;
  [[nodiscard]] std::int64_t WrapWidth() const;
  [[nodiscard]] int VisibleRows() const;
  [[nodiscard]] bool AtEnd() const;
  void ApplyPending();
  void RepaintChangedRows();
  void UpdateScrollBars();
  void SetTopRow(std::size_t row);
  void EnsureVisible(std::size_t pos);
  void MoveCursor(int key, bool ctrl);
  void AutoScroll();
  [[nodiscard]] int LeftMargin() const;
  // [start, end) as copied: chars(piece) with its characters in order, and time(text) before
  // each line that starts in it when times are shown.
  template <class Chars, class Time>
  void ForEachCopyPart(std::size_t start, std::size_t end, Chars&& chars, Time&& time) const;

  ReceiveText text_;
  bool full_ = false;
  std::size_t top_ = 0;         // first byte of the top row while the layout is on its way
  bool settingScroll_ = false;  // the view moves its own scroll bar: no anchor to take
  QTimer layoutTimer_;

  ReceiveRowPainter painter_;               // the glyphs, and the fonts and measures of the rows
  std::array<char16_t, 256> characters_{};  // what copy gives for each byte
  QFont textFont_;
  QColor textColor_;
  bool wordWrap_ = true;
  bool showTimes_ = false;

  std::size_t anchor_ = 0;
  std::size_t cursor_ = 0;
  std::size_t copyLimit_ = DefaultCopyLimit;
  bool dragging_ = false;
  QPoint dragPoint_;
  QTimer autoScrollTimer_;

  ReceiveFind* find_ = nullptr;
  std::function<void(QMenu&)> extendMenu_;

  std::size_t announced_ = 0;  // characters that assistive technology has been told of
  QTimer updateTimer_;
  bool updatePending_ = false;
  // The first row an append may have changed since the last repaint; kNoRow when none.
  static constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();
  std::size_t changedFrom_ = kNoRow;
  QElapsedTimer sinceUpdate_;  // since the last repaint was asked for; invalid before the first
};
