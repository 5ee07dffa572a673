// The receive window's keys and mouse: the arrows, pages, Home and End scroll (with Shift they
// move the selection's cursor, which starts where the user is looking); a click places the
// cursor, a drag selects (scrolling while it is held past an edge), a double click selects a
// word; Ctrl+C, Ctrl+A and Ctrl+F copy, select all and find; the context menu holds Copy, Select
// All and the owner's entries.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "platform/ui/receive_view.h"

namespace {
constexpr std::int64_t kUnit = ReceiveRowPainter::kUnit;
constexpr int kMarginY = ReceiveRowPainter::kMarginY;
}  // namespace

// Finds the text position under a viewport point: y picks a row, counted from the top one shown,
// then x picks the place within that row. The row is clamped, so a point above or below the text
// still gives a position, which a drag past an edge relies on.
std::size_t ReceiveView::HitTest(QPoint point) const {
  const int dy = point.y() - kMarginY;
  const int rowHeight = painter_.RowHeight();
  // Division rounds toward zero, so points above the first row are handled apart. With rows of 20
  // pixels, dy = -1 and dy = -20 both give -1 and dy = -21 gives -2; a plain -1 / 20 would give 0,
  // the first row shown.
  const long long offset = dy >= 0 ? dy / rowHeight : -1 - (-dy - 1) / rowHeight;
  // Measured from the start of the row, hence the scroll offset added back; widened to 64 bits
  // before the multiplication so that the product does not overflow an int.
  const std::int64_t x =
      static_cast<std::int64_t>(point.x() - LeftMargin() + horizontalScrollBar()->value()) * kUnit;
  if (!text_.Settled()) {
    // the rows as shown while the layout is on its way
    const std::vector<Row> rows = ShownRows();
    const auto index = static_cast<std::size_t>(
        std::clamp<long long>(offset, 0, static_cast<long long>(rows.size()) - 1));
    return text_.PosAtX(rows[index], x);
  }
  // The vertical scroll bar counts rows, not pixels: its value is the index of the top row.
  const long long wanted = verticalScrollBar()->value() + offset;
  const auto row = static_cast<std::size_t>(
      std::clamp<long long>(wanted, 0, static_cast<long long>(text_.KnownRows())));
  return text_.PosAtX(text_.RowAt(row), x);
}

// Moves cursor_ and leaves anchor_ where it is, so the selection grows or shrinks by the distance
// moved.
void ReceiveView::MoveCursor(int key, bool ctrl) {
  const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
  if (anchor_ == cursor_) {
    // with nothing selected, a keyboard selection starts where the user is looking
    const std::size_t row = text_.RowOfPos(cursor_);
    // With first = 100 and 30 visible rows, a cursor in rows 100 to 129 stays; one in row 99 or
    // 130 is brought to the top of the view, together with the anchor.
    if (row < first || row >= first + static_cast<std::size_t>(VisibleRows()))
      anchor_ = cursor_ = TopPos();
  }
  std::size_t pos = cursor_;
  const std::size_t rowIndex = text_.RowOfPos(pos);
  const Row row = text_.RowAt(rowIndex);
  // Goes delta rows away and keeps the horizontal place, taken anew from pos at each key. The
  // target is clamped: from row 3, a page up of 30 rows lands in row 0 at the same x. Only when
  // the row cannot change, as on the next page up, does the cursor go to the start of the row (or
  // to its end when moving down).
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
  // Must be set before OfferSelection, which reads anchor_ and cursor_.
  cursor_ = pos;
  OfferSelection();
  EnsureVisible(pos);
  viewport()->update();
}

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
    // Keys other than the navigation keys go to the base class and end here.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  if (shift) {
    MoveCursor(key, ctrl);
    return;
  }
  // Without Shift the keys only scroll; anchor_ and cursor_ are not touched, so a selection
  // outlives scrolling.
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  switch (key) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Ctrl chooses the axis: with it Home goes to the first row, without it to the left edge of
    // the rows shown. End does the same at the other side.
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
  // A click with Shift extends the selection from the existing anchor; a plain click collapses it
  // to the place clicked.
  if (event->modifiers() & Qt::ShiftModifier)
    cursor_ = pos;
  else
    anchor_ = cursor_ = pos;
  dragging_ = true;
  dragPoint_ = event->position().toPoint();
  viewport()->update();
}

void ReceiveView::mouseMoveEvent(QMouseEvent* event) {
  // The button is checked as well as dragging_, so a move with the button already up does not
  // extend the selection.
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  cursor_ = HitTest(dragPoint_);
  if (dragPoint_.y() < 0 || dragPoint_.y() >= viewport()->height()) {
    // Starting a running timer again would restart its interval, and steady mouse movement could
    // then hold off the next scroll step.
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
    // Offered here and not on each move, so a drag makes one offer, of the finished selection.
    OfferSelection();
  }
}

void ReceiveView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto [start, end] = text_.WordAt(HitTest(event->position().toPoint()));
  Select(start, end);
  // With this false mouseMoveEvent returns at once, so a slight move before the button is let go
  // does not pull the cursor off the word's end.
  dragging_ = false;
}

// One step of scrolling while the mouse is held past the top or bottom edge. The scroll comes
// before the hit test: the same dragPoint_ then falls on a new row, and the selection grows though
// the mouse stands still.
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
  // Null when the menu is dismissed. That, or an entry added by extendMenu_, matches neither
  // branch below, so the owner's entries have to act through their own signals.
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
