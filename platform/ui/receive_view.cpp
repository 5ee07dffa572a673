#include "platform/ui/receive_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "core/copy_text.h"
#include "platform/os/memory_room.h"
#include "platform/os/os.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_find.h"

namespace {

constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
constexpr std::int64_t kUnit = 64;  // advances are kept in 1/64 pixels so that sums are exact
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

// A scroll bar that repaints only where its look changed, and only its own pixels. While the view
// follows the end, every arrival moves the range and the value; the slider moves by a pixel now
// and then, and painting the whole bar again for every arrival would cost more than the rows that
// came. While the view changes the range and the value together (Hold ... Release), only the
// look they leave behind counts: the slider's place between the two changes is never shown.
class QuietScrollBar : public QScrollBar {
public:
  QuietScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

  void Hold() { held_ = true; }
  void Release() {
    held_ = false;
    ShowSlider();
  }

protected:
  bool event(QEvent* event) override {
    const bool handled = QScrollBar::event(event);
    // Every pixel is painted here, the background first, so nothing behind the bar needs painting
    // when it changes; a style may say otherwise when it polishes the bar (Fusion does).
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
      setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
  }

  void sliderChange(SliderChange change) override {
    const bool quiet =
        change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange;
    if (!quiet || isSliderDown() || repeatAction() != SliderNoAction) {
      QScrollBar::sliderChange(change);
      RememberShown();
      return;
    }
    if (!held_) ShowSlider();
  }

  // Qt's raster painter hands a gradient or blend taller than about a hundred pixel rows to a
  // pool of threads, waking them for every repaint; painted a band at a time, the bar is drawn on
  // this thread alone, and only the parts of it the repaint reaches are drawn. While the mouse is
  // over the bar or presses it, it is painted as usual.
  void paintEvent(QPaintEvent* event) override {
    RememberShown();
    QPainter painter(this);
    for (const QRect& area : event->region()) painter.fillRect(area, palette().window());
    if (underMouse() || isSliderDown() || repeatAction() != SliderNoAction) {
      painter.end();
      QScrollBar::paintEvent(event);
      return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.activeSubControls = QStyle::SC_None;
    option.subControls = QStyle::SC_ScrollBarGroove;
    for (const QStyle::SubControl part :
         {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine,
          QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast, QStyle::SC_ScrollBarAddPage,
          QStyle::SC_ScrollBarSubPage}) {
      if (event->region().intersects(
              style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this)))
        option.subControls |= part;
    }
    constexpr int kBand = 90;
    for (const QRect& area : event->region()) {
      for (int top = area.top(); top <= area.bottom(); top += kBand) {
        painter.setClipRect(
            QRect(area.left(), top, area.width(), std::min(kBand, area.bottom() + 1 - top)));
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
      }
    }
  }

private:
  [[nodiscard]] QRect SliderRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  }
  // What the look of the bar depends on besides the slider: styles draw the arrow at an end as
  // disabled while the value stands there.
  [[nodiscard]] int Ends() const {
    return (minimum() == maximum() ? 1 : 0) | (value() == minimum() ? 2 : 0) |
           (value() == maximum() ? 4 : 0);
  }
  void RememberShown() {
    shownSlider_ = SliderRect();
    shownEnds_ = Ends();
  }
  // Repaints what the slider covered and covers now, when that changed.
  void ShowSlider() {
    const QRect slider = SliderRect();
    const int ends = Ends();
    if (ends != shownEnds_)
      update();  // the slider appears or goes, or an arrow turns on or off
    else if (slider != shownSlider_)
      update(slider.united(shownSlider_).adjusted(-2, -2, 2, 2));  // with the style's edges
    shownSlider_ = slider;
    shownEnds_ = ends;
  }

  QRect shownSlider_;
  int shownEnds_ = -1;
  bool held_ = false;
};

// Holds both scroll bars of a view while it sets their ranges and values together.
class HeldScrollBars {
public:
  explicit HeldScrollBars(const QAbstractScrollArea& view)
      : bars_{static_cast<QuietScrollBar*>(view.verticalScrollBar()),
              static_cast<QuietScrollBar*>(view.horizontalScrollBar())} {
    for (QuietScrollBar* bar : bars_) bar->Hold();
  }
  HeldScrollBars(const HeldScrollBars&) = delete;
  HeldScrollBars& operator=(const HeldScrollBars&) = delete;
  ~HeldScrollBars() {
    for (QuietScrollBar* bar : bars_) bar->Release();
  }

private:
  std::array<QuietScrollBar*, 2> bars_;
};

}  // namespace

// ---- glyphs -------------------------------------------------------------------------------

GlyphTable ReceiveView::Latin1Glyphs() {
  static const char* const kControls[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    ByteGlyph& glyph = table[static_cast<std::size_t>(byte)];
    glyph.ch = QLatin1Char(static_cast<char>(byte));
    if (byte < 32)
      glyph.box = QLatin1String(kControls[byte]);
    else if (byte == 127)
      glyph.box = QStringLiteral("DEL");
    else if (byte >= 128 && byte < 160)
      glyph.box = QString::number(byte, 16).toUpper();
    else if (byte == 0xad)
      glyph.ch = QLatin1Char('-');  // as a soft hyphen it would be drawn only at a line end
  }
  return table;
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
  glyphs_ = glyphs;
  MeasureGlyphs();
}

// ---- construction -------------------------------------------------------------------------

namespace {

// Read-only text to assistive technology, its value the end of what was received, with the text
// interface (the shown text, the caret, the selection). Offsets past what an int holds are not
// reachable; a read gives at most kMostText characters.
class ReceiveViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  static constexpr int kMostText = 1 << 20;
  explicit ReceiveViewAccessible(ReceiveView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  [[nodiscard]] const ReceiveView* View() const {
    return static_cast<const ReceiveView*>(widget());
  }
  [[nodiscard]] ReceiveView* View() { return static_cast<ReceiveView*>(widget()); }
  static int ToInt(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
  }
  int characterCount() const override { return ToInt(View()->Size()); }
  QString text(int start, int end) const override {
    if (start < 0 || end <= start) return {};
    end = std::min(end, start + kMostText);
    return View()->ShownText(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
  }
  int cursorPosition() const override {
    const auto [from, to] = View()->Selection();
    (void)to;
    return ToInt(from);
  }
  void setCursorPosition(int position) override {
    View()->Select(static_cast<std::size_t>(std::max(position, 0)),
                   static_cast<std::size_t>(std::max(position, 0)));
  }
  int selectionCount() const override {
    const auto [from, to] = View()->Selection();
    return from == to ? 0 : 1;
  }
  void selection(int index, int* startOffset, int* endOffset) const override {
    const auto [from, to] = View()->Selection();
    const bool there = index == 0 && from != to;
    *startOffset = there ? ToInt(from) : 0;
    *endOffset = there ? ToInt(to) : 0;
  }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void setSelection(int, int startOffset, int endOffset) override {
    View()->Select(static_cast<std::size_t>(std::max(startOffset, 0)),
                   static_cast<std::size_t>(std::max(endOffset, 0)));
  }
  void removeSelection(int) override {
    const auto [from, to] = View()->Selection();
    (void)to;
    View()->Select(from, from);
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int startIndex, int endIndex) override {
    View()->Reveal(static_cast<std::size_t>(std::max(startIndex, 0)),
                   static_cast<std::size_t>(std::max(endIndex, 0)));
  }
  QString text(QAccessible::Text kind) const override {
    constexpr std::size_t kMostRead = 4096;
    if (kind == QAccessible::Value)
      return static_cast<const ReceiveView*>(widget())->TailText(kMostRead);
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }
};

QAccessibleInterface* ReceiveViewAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("ReceiveView") && object->isWidgetType())
    return new ReceiveViewAccessible(static_cast<ReceiveView*>(object));
  return nullptr;
}

}  // namespace

QString ReceiveView::ShownText(std::size_t from, std::size_t to) const {
  to = std::min(to, text_.Size());
  if (from >= to) return {};
  QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  QChar* out = text.data();
  text_.ForEachPiece(from, to, [&](const char* piece, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      *out++ = QChar(characters_[static_cast<unsigned char>(piece[i])]);
  });
  return text;
}

void ReceiveView::AnnounceAppended() {
  // one event per repaint at most, never per byte; a burst is told by its last characters
  constexpr std::size_t kMostTold = 4096;
  const std::size_t size = text_.Size();
  if (size < announced_) announced_ = 0;  // cleared
  if (size == announced_ || !QAccessible::isActive()) {
    announced_ = size;
    return;
  }
  const std::size_t from = std::max(announced_, size - std::min(size, kMostTold));
  announced_ = size;
  QAccessibleTextInsertEvent event(this, static_cast<int>(std::min<std::size_t>(from, INT_MAX)),
                                   ShownText(from, size));
  QAccessible::updateAccessibility(&event);
}

QString ReceiveView::TailText(std::size_t count) const {
  const std::size_t size = text_.Size();
  const std::size_t start = size > count ? size - count : 0;
  const std::string bytes = text_.Bytes(start, size);
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) *out++ = QChar(characters_[static_cast<unsigned char>(byte)]);
  return text;
}

ReceiveView::ReceiveView(QWidget* parent)
    : QAbstractScrollArea(parent),
      text_(ReceiveText::BlockMemory{AllocateBlockMemory, ReleaseBlockMemory}),
      glyphs_(Latin1Glyphs()) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(ReceiveViewAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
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
  const auto count = static_cast<std::size_t>(viewport()->height() / rowHeight_) + 2;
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
}

// ---- look ---------------------------------------------------------------------------------

void ReceiveView::SetTextFont(const QFont& font) {
  textFont_ = font;
  drawFont_ = font;
  // Glyphs sit where the advance table puts them: no kerning and no ligatures, or selection and
  // clicks would drift from the painted text.
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(
      QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF metrics(drawFont_);
  rowHeight_ = std::max(1, qCeil(metrics.lineSpacing()));
  timeMargin_ = showTimes_ ? qCeil(metrics.horizontalAdvance(TimeOfDay(0))) : 0;
  ascent_ = metrics.ascent();

  // boxes: upright capitals a little smaller than the text's, in a box as high as the text's
  // capitals
  boxFont_ = drawFont_;
  boxFont_.setItalic(false);
  boxFont_.setUnderline(false);
  boxFont_.setStrikeOut(false);
  boxFont_.setPixelSize(std::max(6, qRound(metrics.capHeight() * 0.95)));
  boxHeight_ = std::min<qreal>(rowHeight_, metrics.capHeight() + 3);
  MeasureGlyphs();
}

void ReceiveView::MeasureGlyphs() {
  const QFontMetricsF metrics(drawFont_);
  const QFontMetricsF boxMetrics(boxFont_);
  ReceiveText::Advances advances{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const ByteGlyph& glyph = glyphs_[byte];
    qreal width = 0;
    if (IsBreak(static_cast<unsigned char>(byte)))
      width = 0;
    else if (!glyph.box.isEmpty())
      width = boxMetrics.horizontalAdvance(glyph.box) + 6;  // 2 inside and 1 outside each end
    else
      width = metrics.horizontalAdvance(QString(glyph.ch));
    advances[byte] = static_cast<std::int32_t>(qRound(width * kUnit));
  }
  Rewrap([&] {
    text_.SetAdvances(advances);
    text_.SetWidth(WrapWidth());
  });
}

void ReceiveView::SetTextColor(const QColor& color) {
  textColor_ = color;
  viewport()->update();
}

int ReceiveView::LeftMargin() const { return kMarginX + timeMargin_; }

QString ReceiveView::TimeOfDay(std::int64_t msSinceEpoch) {
  return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz "));
}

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
  return std::max(1, (viewport()->height() - kMarginY) / rowHeight_);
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
  horizontal->setSingleStep(std::max(1, rowHeight_));
  settingScroll_ = false;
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
  const auto shown = static_cast<std::size_t>(viewport()->height() / rowHeight_) + 2;
  if (last < top || from >= top + shown) return;  // none of the changed rows is in view
  const std::size_t first = std::max(from, top);
  const std::size_t end = std::min(last + 1, top + shown);
  const int y = kMarginY + ClampToInt(first - top) * rowHeight_;
  viewport()->update(0, y, viewport()->width(), ClampToInt(end - first) * rowHeight_);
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
  const qint64 rowsDy = qint64{dy} * rowHeight_;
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
  painter.setFont(drawFont_);
  // only the rows the repaint reaches: an arrival repaints a row or two
  const QRect area = event->rect();
  const auto first = static_cast<std::size_t>(std::max(0, (area.top() - kMarginY) / rowHeight_));
  const auto end =
      static_cast<std::size_t>(std::max(0, (area.bottom() - kMarginY) / rowHeight_)) + 1;
  std::vector<Row> rows;
  if (text_.Settled()) {
    rows = text_.Rows(static_cast<std::size_t>(verticalScrollBar()->value()) + first, end - first);
  } else {
    rows = ShownRows();
    rows.erase(rows.begin(),
               rows.begin() + static_cast<std::ptrdiff_t>(std::min(first, rows.size())));
  }
  for (std::size_t i = 0; i < rows.size() && first + i < end; ++i)
    DrawRow(painter, rows[i], kMarginY + static_cast<int>(first + i) * rowHeight_);
  if (showTimes_) {
    // the margin stays in place when the rows scroll sideways under it
    painter.fillRect(0, 0, LeftMargin(), viewport()->height(),
                     viewport()->palette().color(QPalette::Base));
    for (std::size_t i = 0; i < rows.size() && first + i < end; ++i)
      DrawTime(painter, rows[i], kMarginY + static_cast<int>(first + i) * rowHeight_);
  }
}

void ReceiveView::DrawTime(QPainter& painter, const Row& row, int y) const {
  // the empty row after a last line break holds no byte yet
  if (row.start >= text_.Size() || !text_.LineStartsAt(row.start)) return;
  const std::int64_t arrival = text_.ArrivalAt(row.start);
  if (arrival == ReceiveText::NoTime) return;
  QColor ink = textColor_;
  ink.setAlphaF(0.6F);
  painter.setPen(ink);
  painter.drawText(QPointF(kMarginX, y + ascent_), TimeOfDay(arrival));
}

void ReceiveView::DrawRow(QPainter& painter, const Row& row, int y) const {
  const ReceiveText::Advances& advance = text_.AdvanceTable();
  const std::int64_t scroll = static_cast<std::int64_t>(horizontalScrollBar()->value()) * kUnit;
  const std::int64_t right = scroll + static_cast<std::int64_t>(viewport()->width()) * kUnit;
  const qreal left = LeftMargin() - horizontalScrollBar()->value();

  // only the bytes that fall inside the viewport: a row may be megabytes long when wrapping is off
  std::size_t first = row.start;
  std::int64_t x = 0;
  while (first < row.end && x + advance[text_.At(first)] <= scroll) x += advance[text_.At(first++)];
  std::size_t last = first;
  std::int64_t lastX = x;
  while (last < row.end && lastX <= right) lastX += advance[text_.At(last++)];

  const std::size_t selStart = std::min(anchor_, cursor_);
  const std::size_t selEnd = std::max(anchor_, cursor_);
  const QPalette& pal = palette();
  const QColor highlight = pal.color(QPalette::Highlight);
  const QColor highlightedText = pal.color(QPalette::HighlightedText);
  const QColor base = viewport()->palette().color(QPalette::Base);

  QString text;
  std::size_t p = first;
  while (p < last) {
    const bool selected = p >= selStart && p < selEnd;
    std::size_t segmentEnd = last;
    if (selected)
      segmentEnd = std::min(last, selEnd);
    else if (selStart > p && selStart < last && selEnd > selStart)
      segmentEnd = selStart;
    const QColor& ink = selected ? highlightedText : textColor_;
    const QColor& paper = selected ? highlight : base;
    if (selected) {
      std::int64_t width = 0;
      for (std::size_t q = p; q < segmentEnd; ++q) width += advance[text_.At(q)];
      painter.fillRect(QRectF(left + static_cast<qreal>(x) / kUnit, y,
                              static_cast<qreal>(width) / kUnit, rowHeight_),
                       highlight);
    }
    painter.setPen(ink);
    // characters go out in runs; a box ends a run
    std::size_t runStart = p;
    std::int64_t runX = x;
    const auto flush = [&](std::size_t runEnd) {
      if (runEnd == runStart) return;
      text.resize(static_cast<qsizetype>(runEnd - runStart));
      QChar* out = text.data();
      for (std::size_t q = runStart; q < runEnd; ++q) *out++ = glyphs_[text_.At(q)].ch;
      painter.drawText(QPointF(left + static_cast<qreal>(runX) / kUnit, y + ascent_), text);
    };
    for (std::size_t q = p; q < segmentEnd; ++q) {
      const unsigned char byte = text_.At(q);
      if (!glyphs_[byte].box.isEmpty()) {
        flush(q);
        DrawBox(painter, byte, left + static_cast<qreal>(x) / kUnit, y, ink, paper);
        painter.setPen(ink);
        runStart = q + 1;
        runX = x + advance[byte];
      }
      x += advance[byte];
    }
    flush(segmentEnd);
    p = segmentEnd;
  }

  // a selected line break shows as a short highlight behind the row's text
  if (row.next > row.end && selStart <= row.end && selEnd >= row.next && selEnd > selStart) {
    const std::int64_t endX = text_.XOf(row, row.end);
    painter.fillRect(QRectF(left + static_cast<qreal>(endX) / kUnit, y,
                            advance[' '] / qreal(kUnit) + 2, rowHeight_),
                     highlight);
  }
}

void ReceiveView::DrawBox(QPainter& painter, unsigned char byte, qreal left, int y,
                          const QColor& ink, const QColor& paper) const {
  const qreal width = text_.AdvanceTable()[byte] / qreal(kUnit);
  const QRectF box(left + 1, y + ascent_ - boxHeight_ + 1, width - 2, boxHeight_);
  painter.fillRect(box, ink);
  painter.setFont(boxFont_);
  painter.setPen(paper);
  painter.drawText(box, Qt::AlignCenter, glyphs_[byte].box);
  painter.setFont(drawFont_);
}

// ---- selection ----------------------------------------------------------------------------

std::size_t ReceiveView::SelectionSize() const {
  return std::max(anchor_, cursor_) - std::min(anchor_, cursor_);
}

template <class Chars, class Time>
void ReceiveView::ForEachCopyPart(std::size_t start, std::size_t end, Chars&& chars,
                                  Time&& time) const {
  if (!showTimes_) {
    text_.ForEachPiece(start, end, [&](const char* piece, std::size_t n) { chars({piece, n}); });
    return;
  }
  std::size_t pos = start;
  unsigned char before = start > 0 ? text_.At(start - 1) : '\n';
  text_.ForEachPiece(start, end, [&](const char* piece, std::size_t n) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto ch = static_cast<unsigned char>(piece[i]);
      if (before == '\n' || (before == '\r' && ch != '\n')) {
        const std::int64_t arrival = text_.ArrivalAt(pos + i);
        if (arrival != ReceiveText::NoTime) {
          chars({piece + from, i - from});
          from = i;
          time(TimeOfDay(arrival).toLatin1());
        }
      }
      before = ch;
    }
    chars({piece + from, n - from});
    pos += n;
  });
}

QString ReceiveView::SelectedText() const {
  std::size_t size = 0;
  CopyText count(characters_);
  ForEachCopyPart(
      std::min(anchor_, cursor_), std::max(anchor_, cursor_),
      [&](std::string_view piece) { count.Fold(piece, [&](unsigned char) { ++size; }); },
      [&](const QByteArray& time) { size += static_cast<std::size_t>(time.size()); });
  QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* out = text.data();
  CopyText fold(characters_);
  ForEachCopyPart(
      std::min(anchor_, cursor_), std::max(anchor_, cursor_),
      [&](std::string_view piece) {
        fold.Fold(piece, [&](unsigned char byte) { *out++ = QChar(characters_[byte]); });
      },
      [&](const QByteArray& time) {
        for (const char ch : time) *out++ = QLatin1Char(ch);
      });
  return text;
}

QByteArray ReceiveView::SelectedUtf8() const {
  return Utf8Of(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

QByteArray ReceiveView::Utf8Of(std::size_t start, std::size_t end) const {
  // made in one piece of its final size: about the selection's size, three times it at most
  start = text_.Inside(start);
  end = std::max(start, text_.Inside(end));
  std::size_t size = 0;
  CopyText measure(characters_);
  ForEachCopyPart(
      start, end, [&](std::string_view piece) { size += measure.Utf8Size(piece); },
      [&](const QByteArray& time) { size += static_cast<std::size_t>(time.size()); });
  QByteArray text(static_cast<qsizetype>(size), Qt::Uninitialized);
  char* out = text.data();
  CopyText write(characters_);
  ForEachCopyPart(
      start, end, [&](std::string_view piece) { out = write.WriteUtf8(piece, out); },
      [&](const QByteArray& time) { out = std::copy(time.begin(), time.end(), out); });
  return text;
}

void ReceiveView::SelectAll() { Select(0, text_.Size()); }

void ReceiveView::Copy() const {
  if (anchor_ == cursor_) return;
  const std::size_t size = SelectionSize();
  if (size > copyLimit_) {
    ShowErrorBox("The selection (" + std::to_string((size + (1 << 20) - 1) >> 20) +
                 " MB) is too large to copy; at most " + std::to_string(copyLimit_ >> 20) +
                 " MB can be copied at once");
    return;
  }
  try {
    // as UTF-8 rather than as a QString, which would take two bytes for every byte
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), SelectedUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
  } catch (const std::bad_alloc&) {
    ShowErrorBox("Out of memory: the selection could not be copied");
  }
}

void ReceiveView::Select(std::size_t anchor, std::size_t cursor) {
  anchor_ = text_.Inside(anchor);
  cursor_ = text_.Inside(cursor);
  OfferSelection();
  viewport()->update();
}

namespace {
// The bytes of a selection, made into text only when a program asks for them; nothing once the
// view is gone or when they are more than a copy may take.
class PrimarySelection : public QMimeData {
public:
  PrimarySelection(ReceiveView* view, std::size_t start, std::size_t end)
      : view_(view), start_(start), end_(end) {}
  [[nodiscard]] QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  [[nodiscard]] bool hasFormat(const QString& mimeType) const override {
    return mimeType == QStringLiteral("text/plain");
  }

protected:
  [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (!view_ || !hasFormat(mimeType) || end_ - start_ > view_->CopyLimit()) return {};
    try {
      const QByteArray utf8 = view_->Utf8Of(start_, end_);
      if (type.id() == QMetaType::QString) return QString::fromUtf8(utf8);
      return utf8;
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

private:
  QPointer<ReceiveView> view_;
  std::size_t start_;
  std::size_t end_;
};
}  // namespace

void ReceiveView::OfferSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (anchor_ == cursor_ || !clipboard->supportsSelection()) return;
  clipboard->setMimeData(
      new PrimarySelection(this, std::min(anchor_, cursor_), std::max(anchor_, cursor_)),
      QClipboard::Selection);
}

std::size_t ReceiveView::HitTest(QPoint point) const {
  const int dy = point.y() - kMarginY;
  const long long offset = dy >= 0 ? dy / rowHeight_ : -1 - (-dy - 1) / rowHeight_;
  const std::int64_t x =
      static_cast<std::int64_t>(point.x() - LeftMargin() + horizontalScrollBar()->value()) * kUnit;
  if (!text_.Settled()) {
    // the rows as shown while the layout is on its way
    const std::vector<Row> rows = ShownRows();
    const auto index = static_cast<std::size_t>(
        std::clamp<long long>(offset, 0, static_cast<long long>(rows.size()) - 1));
    return text_.PosAtX(rows[index], x);
  }
  const long long wanted = verticalScrollBar()->value() + offset;
  const auto row = static_cast<std::size_t>(
      std::clamp<long long>(wanted, 0, static_cast<long long>(text_.KnownRows())));
  return text_.PosAtX(text_.RowAt(row), x);
}

void ReceiveView::MoveCursor(int key, bool ctrl) {
  const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
  if (anchor_ == cursor_) {
    // with nothing selected, a keyboard selection starts where the user is looking
    const std::size_t row = text_.RowOfPos(cursor_);
    if (row < first || row >= first + static_cast<std::size_t>(VisibleRows()))
      anchor_ = cursor_ = TopPos();
  }
  std::size_t pos = cursor_;
  const std::size_t rowIndex = text_.RowOfPos(pos);
  const Row row = text_.RowAt(rowIndex);
  const auto rowsBy = [&](long long delta) {
    const long long target = std::clamp<long long>(static_cast<long long>(rowIndex) + delta, 0,
                                                   static_cast<long long>(text_.RowCount()) - 1);
    if (target == static_cast<long long>(rowIndex)) return delta < 0 ? row.start : row.end;
    return text_.PosAtX(text_.RowAt(static_cast<std::size_t>(target)), text_.XOf(row, pos));
  };
  switch (key) {
    case Qt::Key_Left: pos = text_.StepLeft(pos); break;
    case Qt::Key_Right: pos = text_.StepRight(pos); break;
    case Qt::Key_Up: pos = rowsBy(-1); break;
    case Qt::Key_Down: pos = rowsBy(1); break;
    case Qt::Key_PageUp: pos = rowsBy(-VisibleRows()); break;
    case Qt::Key_PageDown: pos = rowsBy(VisibleRows()); break;
    case Qt::Key_Home: pos = ctrl ? 0 : row.start; break;
    case Qt::Key_End: pos = ctrl ? text_.Size() : row.end; break;
    default: return;
  }
  cursor_ = pos;
  OfferSelection();
  EnsureVisible(pos);
  viewport()->update();
}
// ---- input --------------------------------------------------------------------------------

void ReceiveView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Find)) {
    ShowFind();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right: break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  if (shift) {
    MoveCursor(key, ctrl);
    return;
  }
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  switch (key) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
      (ctrl ? vertical : horizontal)->triggerAction(QAbstractSlider::SliderToMinimum);
      break;
    case Qt::Key_End:
      (ctrl ? vertical : horizontal)->triggerAction(QAbstractSlider::SliderToMaximum);
      break;
    default: break;
  }
}

void ReceiveView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const std::size_t pos = HitTest(event->position().toPoint());
  if (event->modifiers() & Qt::ShiftModifier)
    cursor_ = pos;
  else
    anchor_ = cursor_ = pos;
  dragging_ = true;
  dragPoint_ = event->position().toPoint();
  viewport()->update();
}

void ReceiveView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  cursor_ = HitTest(dragPoint_);
  if (dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height()) {
    if (!autoScrollTimer_.isActive()) autoScrollTimer_.start();
  } else {
    autoScrollTimer_.stop();
  }
  viewport()->update();
}

void ReceiveView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    dragging_ = false;
    autoScrollTimer_.stop();
    OfferSelection();
  }
}

void ReceiveView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto [start, end] = text_.WordAt(HitTest(event->position().toPoint()));
  Select(start, end);
  dragging_ = false;
}

void ReceiveView::AutoScroll() {
  if (!dragging_) {
    autoScrollTimer_.stop();
    return;
  }
  QScrollBar* vertical = verticalScrollBar();
  if (dragPoint_.y() < 0)
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (dragPoint_.y() >= viewport()->height())
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  cursor_ = HitTest(dragPoint_);
  viewport()->update();
}

void ReceiveView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("Copy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(anchor_ != cursor_);
  QAction* selectAll = menu.addAction(QStringLiteral("Select All"));
  selectAll->setShortcut(QKeySequence::SelectAll);
  if (extendMenu_) extendMenu_(menu);
  const QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy)
    Copy();
  else if (chosen == selectAll)
    SelectAll();
}

// ---- find ---------------------------------------------------------------------------------

void ReceiveView::ShowFind() {
  if (!find_) find_ = new ReceiveFind(this);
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

void ReceiveView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ReceiveView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
