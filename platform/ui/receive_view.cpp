#include "platform/ui/receive_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace {

constexpr int kMarginX = 2;
constexpr int kMarginY = 1;
constexpr std::int64_t kUnit = 64;  // advances are kept in 1/64 pixels so that sums are exact
// With wrapping off a row is as wide as its hard line.
constexpr std::int64_t kNoWrap = std::numeric_limits<std::int64_t>::max() / 4;

bool IsBreak(unsigned char ch) { return ch == '\n' || ch == '\r'; }

int ClampToInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

}  // namespace

const char* ReceiveView::SymbolName(unsigned char byte) const {
  static const char* const kControls[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  if (byte < 32) return kControls[byte];
  if (byte == 127) return "DEL";
  static const char* const kHex[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                       "8", "9", "A", "B", "C", "D", "E", "F"};
  static const std::array<std::string, 128> kUpper = [] {
    std::array<std::string, 128> names;
    for (int i = 0; i < 128; ++i) names[i] = std::string(kHex[(128 + i) >> 4]) + kHex[i & 15];
    return names;
  }();
  if (byte >= 128 && characters_[byte] == kNoCharacter) return kUpper[byte - 128].c_str();
  return nullptr;
}

QChar ReceiveView::DisplayChar(unsigned char byte) const {
  const char16_t ch = characters_[byte];
  if (ch == 0xad) return QLatin1Char('-');  // as a soft hyphen it would be drawn only at a line end
  return ch == kNoCharacter ? QChar(byte) : QChar(ch);
}

void ReceiveView::SetByteCharacters(const std::array<char16_t, 256>& characters) {
  characters_ = characters;
  SetTextFont(textFont_);
}

ReceiveView::ReceiveView(QWidget* parent) : QAbstractScrollArea(parent) {
  for (int byte = 0; byte < 256; ++byte)
    characters_[byte] = byte >= 128 && byte < 160 ? kNoCharacter : static_cast<char16_t>(byte);
  setFocusPolicy(Qt::StrongFocus);
  // Always there, so that its appearing never changes the wrap width (and re-wraps everything).
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  textColor_ = palette().color(QPalette::Text);

  updateTimer_.setSingleShot(true);
  updateTimer_.setInterval(16);
  connect(&updateTimer_, &QTimer::timeout, this, &ReceiveView::ApplyPending);
  autoScrollTimer_.setInterval(50);
  connect(&autoScrollTimer_, &QTimer::timeout, this, &ReceiveView::AutoScroll);

  SetTextFont(font());
}

// ---- layout -------------------------------------------------------------------------------

ReceiveView::RowEnd ReceiveView::ContinueRow(WrapState& state) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
  const std::size_t n = bytes_.size();
  // The CR of a CR LF may have ended the previous row before its LF arrived.
  if (state.pos == state.rowStart && state.pos > 0 && state.pos < n && b[state.pos] == '\n' &&
      b[state.pos - 1] == '\r') {
    ++state.rowStart;
    ++state.pos;
    state.brk = state.rowStart;
  }
  const std::size_t rowStart = state.rowStart;
  const std::int64_t width = wrapWidth_;
  std::size_t pos = state.pos;
  std::int64_t x = state.x;
  std::size_t brk = state.brk;
  std::int64_t ink = state.ink;
  std::int64_t inkAtBrk = state.inkAtBrk;
  RowEnd end;
  end.kind = RowEndKind::Open;
  while (pos < n) {
    const unsigned char ch = b[pos];
    if (ch <= '\r' && IsBreak(ch)) {
      end.kind = RowEndKind::Break;
      end.end = pos;
      end.next = pos + 1;
      if (ch == '\r' && end.next < n && b[end.next] == '\n') ++end.next;
      end.ink = ink;
      break;
    }
    const std::int64_t advance = advance_[ch];
    if (ch == ' ') {  // blanks hang past the edge; the row may break after them
      x += advance;
      ++pos;
      brk = pos;
      inkAtBrk = ink;
      continue;
    }
    if (x + advance > width && pos > rowStart) {
      end.kind = RowEndKind::Wrapped;
      if (brk > rowStart) {
        end.end = end.next = brk;
        end.ink = inkAtBrk;
      } else {  // one word wider than the row: break it anywhere
        end.end = end.next = pos;
        end.ink = ink;
      }
      break;
    }
    x += advance;
    ink = x;
    ++pos;
  }
  if (end.kind == RowEndKind::Open) {
    end.end = end.next = n;
    end.ink = ink;
  }
  state.pos = pos;
  state.x = x;
  state.brk = brk;
  state.ink = ink;
  state.inkAtBrk = inkAtBrk;
  return end;
}

void ReceiveView::LayoutTail() {
  for (;;) {
    const RowEnd end = ContinueRow(tail_);
    if (rowsClosed_ % RowsPerCheckpoint == 0) checkpoints_.back() = tail_.rowStart;
    if (end.kind == RowEndKind::Open) return;
    maxInk_ = std::max(maxInk_, end.ink);
    ++rowsClosed_;
    if (rowsClosed_ % RowsPerCheckpoint == 0) checkpoints_.push_back(end.next);
    tail_ = WrapState{end.next, end.next, 0, end.next, 0, 0};
  }
}

std::int64_t ReceiveView::WrapWidth() const {
  if (!wordWrap_) return kNoWrap;
  return std::max<std::int64_t>(1, viewport()->width() - 2 * kMarginX) * kUnit;
}

void ReceiveView::Relayout() {
  wrapWidth_ = WrapWidth();
  checkpoints_.assign(1, 0);
  rowsClosed_ = 0;
  tail_ = WrapState{};
  maxInk_ = 0;
  LayoutTail();
}

ReceiveView::Row ReceiveView::RowFrom(std::size_t start) const {
  if (!wordWrap_) {
    // a row is a whole line, possibly megabytes long: find its end without adding up widths
    const char* data = bytes_.data();
    const std::size_t n = bytes_.size();
    if (start > 0 && start < n && data[start] == '\n' && data[start - 1] == '\r') ++start;
    const auto* lf = static_cast<const char*>(std::memchr(data + start, '\n', n - start));
    const std::size_t limit = lf ? static_cast<std::size_t>(lf - data) : n;
    const auto* cr = static_cast<const char*>(std::memchr(data + start, '\r', limit - start));
    const std::size_t end = cr ? static_cast<std::size_t>(cr - data) : limit;
    if (end == n) return Row{start, n, n, true};
    std::size_t next = end + 1;
    if (data[end] == '\r' && next < n && data[next] == '\n') ++next;
    return Row{start, end, next, false};
  }
  WrapState state{start, start, 0, start, 0, 0};
  const RowEnd end = ContinueRow(state);
  return Row{state.rowStart, end.end, end.next, end.kind == RowEndKind::Open};
}

ReceiveView::Row ReceiveView::RowAt(std::size_t row) const {
  row = std::min(row, rowsClosed_);
  const std::size_t k = row / RowsPerCheckpoint;
  Row current = RowFrom(checkpoints_[k]);
  for (std::size_t r = k * RowsPerCheckpoint; r < row && !current.last; ++r) current = RowFrom(current.next);
  return current;
}

std::size_t ReceiveView::RowOfPos(std::size_t pos) const {
  const auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), pos);
  const std::size_t k = static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
  std::size_t r = k * RowsPerCheckpoint;
  Row current = RowFrom(checkpoints_[k]);
  while (!current.last && pos >= current.next) {
    current = RowFrom(current.next);
    ++r;
  }
  return r;
}

std::int64_t ReceiveView::XOf(const Row& row, std::size_t pos) const {
  std::int64_t x = 0;
  const std::size_t end = std::min(pos, row.end);
  for (std::size_t p = row.start; p < end; ++p) x += advance_[static_cast<unsigned char>(bytes_[p])];
  return x;
}

std::size_t ReceiveView::PosAtX(const Row& row, std::int64_t x) const {
  std::int64_t left = 0;
  for (std::size_t p = row.start; p < row.end; ++p) {
    const std::int64_t advance = advance_[static_cast<unsigned char>(bytes_[p])];
    if (x < left + advance / 2) return p;
    left += advance;
  }
  return row.end;
}

std::string ReceiveView::VisualRow(std::size_t row) const {
  const Row r = RowAt(row);
  return bytes_.substr(r.start, r.end - r.start);
}

// ---- content ------------------------------------------------------------------------------

void ReceiveView::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  bytes_.append(bytes.data(), bytes.size());
  LayoutTail();
  if (!updatePending_) {
    updatePending_ = true;
    updateTimer_.start();
  }
}

void ReceiveView::Clear() {
  std::string().swap(bytes_);  // give the memory back: the window may have held megabytes
  std::vector<std::size_t>{0}.swap(checkpoints_);
  rowsClosed_ = 0;
  tail_ = WrapState{};
  maxInk_ = 0;
  anchor_ = cursor_ = 0;
  updatePending_ = false;
  updateTimer_.stop();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

void ReceiveView::SetText(std::string_view bytes) {
  Clear();
  Append(bytes);
}

const std::string& ReceiveView::Bytes() const { return bytes_; }

// ---- look ---------------------------------------------------------------------------------

void ReceiveView::SetTextFont(const QFont& font) {
  const bool follow = AtEnd();
  const std::size_t anchor = RowAt(static_cast<std::size_t>(verticalScrollBar()->value())).start;
  textFont_ = font;
  drawFont_ = font;
  // Glyphs sit where the advance table puts them: no kerning and no ligatures, or selection and
  // clicks would drift from the painted text.
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF metrics(drawFont_);
  rowHeight_ = std::max(1, qCeil(metrics.lineSpacing()));
  ascent_ = metrics.ascent();

  // control pictures: upright capitals a little smaller than the text's, in a box as high as
  // the text's capitals
  symbolFont_ = drawFont_;
  symbolFont_.setItalic(false);
  symbolFont_.setUnderline(false);
  symbolFont_.setStrikeOut(false);
  symbolFont_.setPixelSize(std::max(6, qRound(metrics.capHeight() * 0.95)));
  const QFontMetricsF symbolMetrics(symbolFont_);
  symbolHeight_ = std::min<qreal>(rowHeight_, metrics.capHeight() + 3);

  for (int byte = 0; byte < 256; ++byte) {
    const auto ch = static_cast<unsigned char>(byte);
    const char* name = SymbolName(ch);
    isSymbol_[ch] = name != nullptr;
    qreal width = 0;
    if (IsBreak(ch))
      width = 0;
    else if (name)
      width = symbolMetrics.horizontalAdvance(QLatin1String(name)) + 6;  // 2 inside and 1 outside each end
    else
      width = metrics.horizontalAdvance(QString(DisplayChar(ch)));
    advance_[ch] = static_cast<std::int32_t>(qRound(width * kUnit));
  }
  Relayout();
  UpdateScrollBars();
  verticalScrollBar()->setValue(follow ? verticalScrollBar()->maximum() : ClampToInt(RowOfPos(anchor)));
  viewport()->update();
}

void ReceiveView::SetTextColor(const QColor& color) {
  textColor_ = color;
  viewport()->update();
}

void ReceiveView::SetWordWrap(bool on) {
  if (on == wordWrap_) return;
  const bool follow = AtEnd();
  const std::size_t anchor = RowAt(static_cast<std::size_t>(verticalScrollBar()->value())).start;
  wordWrap_ = on;
  Relayout();
  UpdateScrollBars();
  if (!wordWrap_) horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(follow ? verticalScrollBar()->maximum() : ClampToInt(RowOfPos(anchor)));
  viewport()->update();
}

// ---- scrolling ----------------------------------------------------------------------------

int ReceiveView::VisibleRows() const { return std::max(1, (viewport()->height() - kMarginY) / rowHeight_); }

bool ReceiveView::AtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum() && !bar->isSliderDown();
}

void ReceiveView::UpdateScrollBars() {
  const int visible = VisibleRows();
  const std::size_t rows = VisualRowCount();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, rows > static_cast<std::size_t>(visible) ? ClampToInt(rows - visible) : 0);
  vertical->setPageStep(visible);
  vertical->setSingleStep(1);

  const std::int64_t ink = std::max(maxInk_, tail_.ink);
  const std::int64_t contentWidth = (ink + kUnit - 1) / kUnit + 2 * kMarginX;
  const int viewWidth = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, static_cast<int>(std::clamp<std::int64_t>(contentWidth - viewWidth, 0, INT_MAX)));
  horizontal->setPageStep(viewWidth);
  horizontal->setSingleStep(std::max(1, rowHeight_));
}

void ReceiveView::ApplyPending() {
  updatePending_ = false;
  updateTimer_.stop();
  const bool follow = AtEnd();
  UpdateScrollBars();
  if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

void ReceiveView::FlushUpdates() { ApplyPending(); }

void ReceiveView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const bool follow = AtEnd();
  if (WrapWidth() != wrapWidth_) {
    const std::size_t anchor = RowAt(static_cast<std::size_t>(verticalScrollBar()->value())).start;
    Relayout();
    UpdateScrollBars();
    verticalScrollBar()->setValue(follow ? verticalScrollBar()->maximum() : ClampToInt(RowOfPos(anchor)));
  } else {
    UpdateScrollBars();
    if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  }
}

void ReceiveView::scrollContentsBy(int, int) { viewport()->update(); }

void ReceiveView::EnsureVisible(std::size_t pos) {
  const std::size_t row = RowOfPos(pos);
  QScrollBar* vertical = verticalScrollBar();
  const auto first = static_cast<std::size_t>(vertical->value());
  const auto visible = static_cast<std::size_t>(VisibleRows());
  if (row < first)
    vertical->setValue(ClampToInt(row));
  else if (row >= first + visible)
    vertical->setValue(ClampToInt(row - visible + 1));

  const auto x = static_cast<int>(std::min<std::int64_t>(XOf(RowAt(row), pos) / kUnit, INT_MAX));
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = std::max(1, viewport()->width() - 2 * kMarginX);
  if (x < horizontal->value())
    horizontal->setValue(x);
  else if (x > horizontal->value() + width)
    horizontal->setValue(x - width);
}

// ---- painting -----------------------------------------------------------------------------

void ReceiveView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(drawFont_);
  const int count = viewport()->height() / rowHeight_ + 2;
  Row row = RowAt(static_cast<std::size_t>(verticalScrollBar()->value()));
  for (int i = 0; i < count; ++i) {
    DrawRow(painter, row, kMarginY + i * rowHeight_);
    if (row.last) break;
    row = RowFrom(row.next);
  }
}

void ReceiveView::DrawRow(QPainter& painter, const Row& row, int y) const {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
  const std::int64_t scroll = static_cast<std::int64_t>(horizontalScrollBar()->value()) * kUnit;
  const std::int64_t right = scroll + static_cast<std::int64_t>(viewport()->width()) * kUnit;
  const qreal left = kMarginX - horizontalScrollBar()->value();

  // only the bytes that fall inside the viewport: a row may be megabytes long when wrapping is off
  std::size_t first = row.start;
  std::int64_t x = 0;
  while (first < row.end && x + advance_[b[first]] <= scroll) x += advance_[b[first++]];
  std::size_t last = first;
  std::int64_t lastX = x;
  while (last < row.end && lastX <= right) lastX += advance_[b[last++]];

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
      for (std::size_t q = p; q < segmentEnd; ++q) width += advance_[b[q]];
      painter.fillRect(QRectF(left + static_cast<qreal>(x) / kUnit, y, static_cast<qreal>(width) / kUnit, rowHeight_),
                       highlight);
    }
    painter.setPen(ink);
    // characters go out in runs; a control picture ends a run
    std::size_t runStart = p;
    std::int64_t runX = x;
    const auto flush = [&](std::size_t runEnd) {
      if (runEnd == runStart) return;
      text.resize(static_cast<qsizetype>(runEnd - runStart));
      QChar* out = text.data();
      for (std::size_t q = runStart; q < runEnd; ++q) *out++ = DisplayChar(b[q]);
      painter.drawText(QPointF(left + static_cast<qreal>(runX) / kUnit, y + ascent_), text);
    };
    for (std::size_t q = p; q < segmentEnd; ++q) {
      if (isSymbol_[b[q]]) {
        flush(q);
        DrawSymbol(painter, b[q], left + static_cast<qreal>(x) / kUnit, y, ink, paper);
        painter.setPen(ink);
        runStart = q + 1;
        runX = x + advance_[b[q]];
      }
      x += advance_[b[q]];
    }
    flush(segmentEnd);
    p = segmentEnd;
  }

  // a selected line break shows as a short highlight behind the row's text
  if (row.next > row.end && selStart <= row.end && selEnd >= row.next && selEnd > selStart) {
    const std::int64_t endX = XOf(row, row.end);
    painter.fillRect(QRectF(left + static_cast<qreal>(endX) / kUnit, y, advance_[' '] / qreal(kUnit) + 2, rowHeight_),
                     highlight);
  }
}

void ReceiveView::DrawSymbol(QPainter& painter, unsigned char byte, qreal left, int y, const QColor& ink,
                             const QColor& paper) const {
  const qreal width = advance_[byte] / qreal(kUnit);
  const QRectF box(left + 1, y + ascent_ - symbolHeight_ + 1, width - 2, symbolHeight_);
  painter.fillRect(box, ink);
  painter.setFont(symbolFont_);
  painter.setPen(paper);
  painter.drawText(box, Qt::AlignCenter, QLatin1String(SymbolName(byte)));
  painter.setFont(drawFont_);
}

// ---- selection ----------------------------------------------------------------------------

QString ReceiveView::SelectedText() const {
  const std::size_t start = std::min(anchor_, cursor_);
  const std::size_t end = std::max(anchor_, cursor_);
  QString text(static_cast<qsizetype>(end - start), Qt::Uninitialized);
  for (std::size_t i = start; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(bytes_[i]);
    text[static_cast<qsizetype>(i - start)] = characters_[byte] == kNoCharacter ? QChar(byte) : QChar(characters_[byte]);
  }
  if (text.contains(QLatin1Char('\r'))) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return text;
}

void ReceiveView::SelectAll() { Select(0, bytes_.size()); }

void ReceiveView::Copy() const {
  if (anchor_ == cursor_) return;
  QGuiApplication::clipboard()->setText(SelectedText());
}

void ReceiveView::Select(std::size_t anchor, std::size_t cursor) {
  const auto inside = [this](std::size_t pos) {
    pos = std::min(pos, bytes_.size());
    // never between the CR and the LF of one line break
    if (pos > 0 && pos < bytes_.size() && bytes_[pos - 1] == '\r' && bytes_[pos] == '\n') ++pos;
    return pos;
  };
  anchor_ = inside(anchor);
  cursor_ = inside(cursor);
  viewport()->update();
}

std::size_t ReceiveView::StepLeft(std::size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  if (pos > 0 && bytes_[pos] == '\n' && bytes_[pos - 1] == '\r') --pos;
  return pos;
}

std::size_t ReceiveView::StepRight(std::size_t pos) const {
  if (pos >= bytes_.size()) return bytes_.size();
  ++pos;
  if (pos < bytes_.size() && bytes_[pos - 1] == '\r' && bytes_[pos] == '\n') ++pos;
  return pos;
}

std::size_t ReceiveView::HitTest(QPoint point) const {
  const int dy = point.y() - kMarginY;
  const long long offset = dy >= 0 ? dy / rowHeight_ : -1 - (-dy - 1) / rowHeight_;
  const long long wanted = verticalScrollBar()->value() + offset;
  const auto row = static_cast<std::size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(rowsClosed_)));
  const std::int64_t x = static_cast<std::int64_t>(point.x() - kMarginX + horizontalScrollBar()->value()) * kUnit;
  return PosAtX(RowAt(row), x);
}

void ReceiveView::MoveCursor(int key, bool ctrl) {
  const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
  if (anchor_ == cursor_) {
    // with nothing selected, a keyboard selection starts where the user is looking
    const std::size_t row = RowOfPos(cursor_);
    if (row < first || row >= first + static_cast<std::size_t>(VisibleRows())) anchor_ = cursor_ = RowAt(first).start;
  }
  std::size_t pos = cursor_;
  const std::size_t rowIndex = RowOfPos(pos);
  const Row row = RowAt(rowIndex);
  const auto rowsBy = [&](long long delta) {
    const long long target = std::clamp<long long>(static_cast<long long>(rowIndex) + delta, 0,
                                                   static_cast<long long>(rowsClosed_));
    if (target == static_cast<long long>(rowIndex)) return delta < 0 ? row.start : row.end;
    return PosAtX(RowAt(static_cast<std::size_t>(target)), XOf(row, pos));
  };
  switch (key) {
    case Qt::Key_Left: pos = StepLeft(pos); break;
    case Qt::Key_Right: pos = StepRight(pos); break;
    case Qt::Key_Up: pos = rowsBy(-1); break;
    case Qt::Key_Down: pos = rowsBy(1); break;
    case Qt::Key_PageUp: pos = rowsBy(-VisibleRows()); break;
    case Qt::Key_PageDown: pos = rowsBy(VisibleRows()); break;
    case Qt::Key_Home: pos = ctrl ? 0 : row.start; break;
    case Qt::Key_End: pos = ctrl ? bytes_.size() : row.end; break;
    default: return;
  }
  cursor_ = pos;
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
    case Qt::Key_Home: (ctrl ? vertical : horizontal)->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: (ctrl ? vertical : horizontal)->triggerAction(QAbstractSlider::SliderToMaximum); break;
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
  }
}

void ReceiveView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::size_t pos = HitTest(event->position().toPoint());
  const auto inWord = [this](std::size_t p) {
    const auto ch = static_cast<unsigned char>(bytes_[p]);
    return ch != ' ' && !IsBreak(ch);
  };
  std::size_t start = pos;
  std::size_t end = pos;
  while (start > 0 && inWord(start - 1)) --start;
  while (end < bytes_.size() && inWord(end)) ++end;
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
  const QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy)
    Copy();
  else if (chosen == selectAll)
    SelectAll();
}

void ReceiveView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ReceiveView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
