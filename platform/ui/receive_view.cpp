// The receive window itself: its making, the layout of its rows in slices, its content (appends,
// clearing, the memory budget), its look (font, colour, wrapping, times) and scrolling, with the
// repaint of only the rows an append changed. Its other parts are in files of their own (see
// receive_view.h).
#include "platform/ui/receive_view.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/os/memory_room.h"
#include "platform/os/os.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/quiet_scroll_bar.h"
#include "platform/ui/receive_find.h"
#include "platform/ui/receive_view_accessible.h"

namespace {

constexpr int kMarginX = ReceiveRowPainter::kMarginX;
constexpr int kMarginY = ReceiveRowPainter::kMarginY;
constexpr std::int64_t kUnit = ReceiveRowPainter::kUnit;
// A change of width, font or wrapping lays out this long at once, then as long again in every
// turn of the event loop until it is done.
constexpr qint64 kSliceNs = 4'000'000;
constexpr std::size_t kSliceStep = std::size_t{256} << 10;
// While bytes keep coming the window is repainted at most this often (30 times a second): a line
// is on screen within this long of its arrival, and a steady stream of lines costs half the
// repaints a 60 Hz screen would take. Each repaint of a view that follows the end moves all of it
// up and costs many times the reading of a line.
constexpr qint64 kRepaintMs = 33;
// The shortest wait the repaint timer is given: Qt on Windows makes a shorter one a multimedia
// timer (timeSetEvent), and wine starts a thread for each such timer once the last has ended, so
// a steady trickle of lines started a thread every few repaints.
constexpr qint64 kShortestWaitMs = 20;

int ClampToInt(std::size_t value) {
  return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

ReceiveView::ReceiveView(QWidget* parent)
    : QAbstractScrollArea(parent),
      text_(ReceiveText::BlockMemory{AllocateBlockMemory, ReleaseBlockMemory}) {
  InstallReceiveViewAccessible();
  for (std::size_t byte = 0; byte < characters_.size(); ++byte)
    characters_[byte] = static_cast<char16_t>(byte);
  setFocusPolicy(Qt::StrongFocus);
  setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new QuietScrollBar(Qt::Horizontal, this));
  // Always there, so that its appearing never changes the wrap width (and re-wraps everything).
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A range change of a bar is answered, through the event loop, by laying out the bars and the
  // viewport again, as it may show or hide the bar. The vertical bar is always shown: its range
  // changes with every arrival and the layout would be redone for nothing.
  if (metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0)
    disconnect(verticalScrollBar(), SIGNAL(rangeChanged(int, int)), this,
               SLOT(_q_showOrHideScrollBars()));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  textColor_ = palette().color(QPalette::Text);

  updateTimer_.setSingleShot(true);
  connect(&updateTimer_, &QTimer::timeout, this, &ReceiveView::ApplyPending);
  autoScrollTimer_.setInterval(50);
  connect(&autoScrollTimer_, &QTimer::timeout, this, &ReceiveView::AutoScroll);
  layoutTimer_.setInterval(0);
  connect(&layoutTimer_, &QTimer::timeout, this, &ReceiveView::LayoutSlice);

  SetTextFont(font());
  SetMemoryRoom(MemoryRoom());
}

// ---- layout -------------------------------------------------------------------------------

std::int64_t ReceiveView::WrapWidth() const {
  if (!wordWrap_) return ReceiveText::NoWrap;
  return std::max<std::int64_t>(1, viewport()->width() - LeftMargin() - kMarginX) * kUnit;
}

std::size_t ReceiveView::TopPos() const {
  if (!text_.Settled()) return top_;
  return text_.RowAt(static_cast<std::size_t>(verticalScrollBar()->value())).start;
}

template <class Change>
void ReceiveView::Rewrap(Change&& change) {
  const bool follow = AtEnd();
  top_ = TopPos();
  change();
  // the rows in view at once; the rest in slices, or at once when there is little
  LayoutSlice();
  if (text_.Settled()) return;  // LayoutSlice has placed the view
  UpdateScrollBars();
  SetTopRow(follow ? static_cast<std::size_t>(verticalScrollBar()->maximum())
                   : text_.RowOfPos(top_));
  layoutTimer_.start();
  viewport()->update();
}

void ReceiveView::LayoutSlice() {
  if (text_.Settled()) {
    layoutTimer_.stop();
    return;
  }
  const bool follow = AtEnd();
  QElapsedTimer clock;
  clock.start();
  while (!text_.LayoutSome(kSliceStep) && clock.nsecsElapsed() < kSliceNs) {
  }
  UpdateScrollBars();
  if (text_.Settled()) {
    layoutTimer_.stop();
    // the exact row of the bytes the view has stayed on
    SetTopRow(follow ? static_cast<std::size_t>(verticalScrollBar()->maximum())
                     : text_.RowOfPos(top_));
    viewport()->update();
  } else if (follow) {
    SetTopRow(static_cast<std::size_t>(verticalScrollBar()->maximum()));
  }
}

std::vector<ReceiveView::Row> ReceiveView::ShownRows() const {
  const auto count = static_cast<std::size_t>(viewport()->height() / painter_.RowHeight()) + 2;
  if (text_.Settled())
    return text_.Rows(static_cast<std::size_t>(verticalScrollBar()->value()), count);
  if (AtEnd()) return text_.RowsBeforeEnd(static_cast<std::size_t>(VisibleRows()));
  return text_.RowsFrom(top_, count);
}

std::string ReceiveView::VisualRow(std::size_t row) const {
  const Row r = text_.RowAt(row);
  return text_.Bytes(r.start, r.end);
}

// ---- content ------------------------------------------------------------------------------

void ReceiveView::Append(std::string_view bytes, DisplayFormat format, bool inverted,
                         std::int64_t arrival) {
  if (bytes.empty() || full_) return;
  // An append changes the open last row and adds rows after it; the rows before stay as they are.
  changedFrom_ = std::min(changedFrom_, text_.Settled() ? text_.KnownRows() : std::size_t{0});
  if (!text_.Append(bytes, format, inverted, arrival)) {
    full_ = true;
    // Said once, after the handler that appended has returned: the port goes on being read (and
    // logged) while the box is up.
    QTimer::singleShot(0, this, [kept = text_.ByteCount() >> 20] {
      try {
        ShowErrorBox("Out of memory: the receive window keeps the " + std::to_string(kept) +
                     " MB it shows and takes no more bytes until Clear READ Buffer");
      } catch (...) {  // Qt must never see an exception; the reserve is there for the box
      }
    });
  }
  if (!updatePending_) {
    // At most one repaint per kRepaintMs; a byte after a quiet spell is shown at once, once the
    // handler that appended it has returned. The timer runs once per repaint, never while
    // nothing arrives.
    constexpr qint64 frameMs = kRepaintMs;
    const qint64 since = sinceUpdate_.isValid() ? sinceUpdate_.elapsed() : frameMs;
    if (since >= frameMs) {
      ApplyPending();  // the repaint itself waits for the event loop
    } else {
      updatePending_ = true;
      updateTimer_.start(static_cast<int>(std::max(frameMs - since, kShortestWaitMs)));
    }
  }
}

void ReceiveView::Clear() {
  if (find_) find_->Cancel();
  text_.Clear();  // gives the memory back: the window may have held gigabytes
  announced_ = 0;
  full_ = false;
  top_ = 0;
  layoutTimer_.stop();
  anchor_ = cursor_ = 0;
  updatePending_ = false;
  changedFrom_ = kNoRow;
  updateTimer_.stop();
  UpdateScrollBars();
  SetTopRow(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

void ReceiveView::SetMemoryRoom(std::size_t room) {
  // A copy may take the selection twice over (as UTF-8 and as the clipboard's text); the window
  // and the error box need a few dozen megabytes at most.
  constexpr std::size_t kWindows = std::size_t{64} << 20;
  copyLimit_ = std::clamp(room / 8, std::size_t{1} << 20, DefaultCopyLimit);
  const std::size_t reserve = kWindows + 2 * copyLimit_;
  text_.SetBudget(room > reserve ? room - reserve : 0);
}

void ReceiveView::SetText(std::string_view bytes) {
  Clear();
  Append(bytes);
  text_.MarkStartingText();
}

// ---- look ---------------------------------------------------------------------------------

void ReceiveView::SetTextFont(const QFont& font) {
  textFont_ = font;
  painter_.SetFont(font, showTimes_);
  MeasureGlyphs();
}

void ReceiveView::SetByteCharacters(const std::array<char16_t, 256>& characters) {
  GlyphTable table = Latin1Glyphs();
  for (int byte = 128; byte < 256; ++byte) {
    const char16_t ch = characters[static_cast<std::size_t>(byte)];
    ByteGlyph& glyph = table[static_cast<std::size_t>(byte)];
    glyph.box = ch == kNoCharacter ? QString::number(byte, 16).toUpper() : QString();
    glyph.ch = ch == kNoCharacter ? QChar(byte) : ch == 0xad ? QLatin1Char('-') : QChar(ch);
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t ch = characters[static_cast<std::size_t>(byte)];
    characters_[static_cast<std::size_t>(byte)] =
        ch == kNoCharacter ? static_cast<char16_t>(byte) : ch;
  }
  SetGlyphs(table);
}

void ReceiveView::SetGlyphs(const GlyphTable& glyphs) {
  painter_.SetGlyphs(glyphs);
  MeasureGlyphs();
}

void ReceiveView::MeasureGlyphs() {
  Rewrap([&] {
    text_.SetAdvances(painter_.Advances());
    text_.SetWidth(WrapWidth());
  });
}

void ReceiveView::SetTextColor(const QColor& color) {
  textColor_ = color;
  viewport()->update();
}

int ReceiveView::LeftMargin() const { return kMarginX + painter_.TimeMargin(); }

void ReceiveView::SetShowTimes(bool on) {
  if (on == showTimes_) return;
  showTimes_ = on;
  SetTextFont(textFont_);  // the margin, and the wrap in what is left
}

void ReceiveView::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  wordWrap_ = on;
  Rewrap([&] { text_.SetWidth(WrapWidth()); });
  if (!wordWrap_) horizontalScrollBar()->setValue(0);
}

// ---- scrolling ----------------------------------------------------------------------------

int ReceiveView::VisibleRows() const {
  return std::max(1, (viewport()->height() - kMarginY) / painter_.RowHeight());
}

bool ReceiveView::AtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum() && !bar->isSliderDown();
}

void ReceiveView::SetTopRow(std::size_t row) {
  settingScroll_ = true;
  verticalScrollBar()->setValue(ClampToInt(row));
  settingScroll_ = false;
}

void ReceiveView::UpdateScrollBars() {
  settingScroll_ = true;
  const int visible = VisibleRows();
  const std::size_t rows = VisualRowCount();
  const auto shown = static_cast<std::size_t>(std::max(visible, 0));
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, rows > shown ? ClampToInt(rows - shown) : 0);
  vertical->setPageStep(visible);
  vertical->setSingleStep(1);

  const std::int64_t contentWidth =
      (text_.MaxInk() + kUnit - 1) / kUnit + LeftMargin() + std::int64_t{kMarginX};
  const int viewWidth = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(
      0, static_cast<int>(std::clamp<std::int64_t>(contentWidth - viewWidth, 0, INT_MAX)));
  horizontal->setPageStep(viewWidth);
  horizontal->setSingleStep(std::max(1, painter_.RowHeight()));
  settingScroll_ = false;
}

void ReceiveView::AnnounceAppended() {
  // one event per repaint at most, never per byte; a burst is told by its last characters
  constexpr std::size_t kMostTold = 4096;
  const std::size_t size = text_.Size();
  if (size < announced_) announced_ = 0;  // cleared
  if (size == announced_ || !AccessibilityActive()) {
    announced_ = size;
    return;
  }
  const std::size_t from = std::max(announced_, size - std::min(size, kMostTold));
  announced_ = size;
  AnnounceInserted(this, from, ShownText(from, size));
}

void ReceiveView::ApplyPending() {
  updatePending_ = false;
  updateTimer_.stop();
  sinceUpdate_.start();
  const bool follow = AtEnd();
  {
    const HeldScrollBars held(*this);
    UpdateScrollBars();
    if (follow) SetTopRow(static_cast<std::size_t>(verticalScrollBar()->maximum()));
  }
  RepaintChangedRows();
  AnnounceAppended();
}

void ReceiveView::RepaintChangedRows() {
  const std::size_t from = std::exchange(changedFrom_, kNoRow);
  if (from == kNoRow) return;
  // while the layout is on its way the rows shown are estimates: all of them are repainted
  if (!text_.Settled()) {
    viewport()->update();
    return;
  }
  const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
  const std::size_t last = text_.RowCount() - 1;
  const auto shown = static_cast<std::size_t>(viewport()->height() / painter_.RowHeight()) + 2;
  if (last < top || from >= top + shown) return;  // none of the changed rows is in view
  const std::size_t first = std::max(from, top);
  const std::size_t end = std::min(last + 1, top + shown);
  const int y = kMarginY + ClampToInt(first - top) * painter_.RowHeight();
  viewport()->update(0, y, viewport()->width(), ClampToInt(end - first) * painter_.RowHeight());
}

void ReceiveView::FlushUpdates() {
  while (!text_.Settled()) LayoutSlice();
  ApplyPending();
}

void ReceiveView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (find_) find_->Place();
  if (WrapWidth() != text_.Width()) {
    Rewrap([&] { text_.SetWidth(WrapWidth()); });
  } else {
    const bool follow = AtEnd();
    UpdateScrollBars();
    if (follow) SetTopRow(static_cast<std::size_t>(verticalScrollBar()->maximum()));
  }
}

void ReceiveView::scrollContentsBy(int dx, int dy) {
  if (!text_.Settled()) {
    // moved by the user while the layout is on its way: stay on the row the scroll bar points at
    if (!settingScroll_)
      top_ = text_.RowAt(static_cast<std::size_t>(verticalScrollBar()->value())).start;
    viewport()->update();
    return;
  }
  // rows are placed by the scroll bars alone: what stays in view is moved, not drawn again
  const qint64 rowsDy = qint64{dy} * painter_.RowHeight();
  if (std::abs(rowsDy) < viewport()->height() && std::abs(dx) < viewport()->width())
    viewport()->scroll(dx, static_cast<int>(rowsDy));
  else
    viewport()->update();
}

void ReceiveView::EnsureVisible(std::size_t pos) {
  const std::size_t row = text_.RowOfPos(pos);
  QScrollBar* vertical = verticalScrollBar();
  const auto first = static_cast<std::size_t>(vertical->value());
  const auto visible = static_cast<std::size_t>(VisibleRows());
  if (row < first)
    vertical->setValue(ClampToInt(row));
  else if (row >= first + visible)
    vertical->setValue(ClampToInt(row - visible + 1));

  const auto x =
      static_cast<int>(std::min<std::int64_t>(text_.XOf(text_.RowAt(row), pos) / kUnit, INT_MAX));
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = std::max(1, viewport()->width() - LeftMargin() - kMarginX);
  if (x < horizontal->value())
    horizontal->setValue(x);
  else if (x > horizontal->value() + width)
    horizontal->setValue(x - width);
}

// ---- painting -----------------------------------------------------------------------------

void ReceiveView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setFont(painter_.Font());
  const int rowHeight = painter_.RowHeight();
  // only the rows the repaint reaches: an arrival repaints a row or two
  const QRect area = event->rect();
  const auto first = static_cast<std::size_t>(std::max(0, (area.top() - kMarginY) / rowHeight));
  const auto end =
      static_cast<std::size_t>(std::max(0, (area.bottom() - kMarginY) / rowHeight)) + 1;
  std::vector<Row> rows;
  if (text_.Settled()) {
    rows = text_.Rows(static_cast<std::size_t>(verticalScrollBar()->value()) + first, end - first);
  } else {
    rows = ShownRows();
    rows.erase(rows.begin(),
               rows.begin() + static_cast<std::ptrdiff_t>(std::min(first, rows.size())));
  }
  const QPalette& pal = palette();
  ReceiveRowPainter::Frame frame;
  frame.left = LeftMargin() - horizontalScrollBar()->value();
  frame.scroll = static_cast<std::int64_t>(horizontalScrollBar()->value()) * kUnit;
  frame.right = frame.scroll + static_cast<std::int64_t>(viewport()->width()) * kUnit;
  std::tie(frame.selStart, frame.selEnd) = Selection();
  frame.ink = textColor_;
  frame.paper = viewport()->palette().color(QPalette::Base);
  frame.highlight = pal.color(QPalette::Highlight);
  frame.highlightedText = pal.color(QPalette::HighlightedText);
  for (std::size_t i = 0; i < rows.size() && first + i < end; ++i)
    painter_.DrawRow(painter, text_, rows[i], kMarginY + static_cast<int>(first + i) * rowHeight,
                     frame);
  if (showTimes_) {
    // the margin stays in place when the rows scroll sideways under it
    painter.fillRect(0, 0, LeftMargin(), viewport()->height(), frame.paper);
    for (std::size_t i = 0; i < rows.size() && first + i < end; ++i)
      painter_.DrawTime(painter, text_, rows[i], kMarginY + static_cast<int>(first + i) * rowHeight,
                        textColor_);
  }
}

// ---- find ---------------------------------------------------------------------------------

void ReceiveView::ShowFind() {
  if (!find_) find_ = new ReceiveFind(*this, this);
  find_->Open();
}

std::optional<std::string> ReceiveView::ShownCharactersOf(const QString& text) const {
  std::string shown;
  shown.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar ch : text) {
    const auto* byte = std::find(characters_.begin(), characters_.end(), ch.unicode());
    if (byte == characters_.end()) return std::nullopt;
    shown += static_cast<char>(byte - characters_.begin());
  }
  return shown;
}

TextSearch::Fold ReceiveView::CaseFold() const {
  TextSearch::Fold fold = TextSearch::IdentityFold();
  for (std::size_t byte = 0; byte < fold.size(); ++byte) {
    const char16_t lower = QChar(characters_[byte]).toLower().unicode();
    const auto* found = std::find(characters_.begin(), characters_.end(), lower);
    if (found != characters_.end())
      fold[byte] = static_cast<unsigned char>(found - characters_.begin());
  }
  return fold;
}

void ReceiveView::Reveal(std::size_t from, std::size_t to) {
  Select(to, from);  // the cursor at the start, which stays in view when the match is wider
  UpdateScrollBars();
  EnsureVisible(to);
  EnsureVisible(from);
}

QRect ReceiveView::FindArea() const { return viewport()->geometry(); }

void ReceiveView::EndFind() { setFocus(Qt::OtherFocusReason); }
