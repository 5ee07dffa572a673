#include "platform/ui/quiet_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

void QuietScrollBar::Release() {
  held_ = false;
  ShowSlider();
}

bool QuietScrollBar::event(QEvent* event) {
  const bool handled = QScrollBar::event(event);
  // Every pixel is painted here, the background first, so nothing behind the bar needs painting
  // when it changes; a style may say otherwise when it polishes the bar (Fusion does).
  if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
    setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

void QuietScrollBar::sliderChange(SliderChange change) {
  const bool quiet =
      change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange;
  if (!quiet || isSliderDown() || repeatAction() != SliderNoAction) {
    QScrollBar::sliderChange(change);
    RememberShown();
    return;
  }
  if (!held_) ShowSlider();
}

// Qt's raster painter hands a gradient or blend taller than about a hundred pixel rows to a pool
// of threads, waking them for every repaint; painted a band at a time, the bar is drawn on this
// thread alone, and only the parts of it the repaint reaches are drawn. While the mouse is over
// the bar or presses it, it is painted as usual.
void QuietScrollBar::paintEvent(QPaintEvent* event) {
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

QRect QuietScrollBar::SliderRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

int QuietScrollBar::Ends() const {
  return (minimum() == maximum() ? 1 : 0) | (value() == minimum() ? 2 : 0) |
         (value() == maximum() ? 4 : 0);
}

void QuietScrollBar::RememberShown() {
  shownSlider_ = SliderRect();
  shownEnds_ = Ends();
}

void QuietScrollBar::ShowSlider() {
  const QRect slider = SliderRect();
  const int ends = Ends();
  if (ends != shownEnds_)
    update();  // the slider appears or goes, or an arrow turns on or off
  else if (slider != shownSlider_)
    update(slider.united(shownSlider_).adjusted(-2, -2, 2, 2));  // with the style's edges
  shownSlider_ = slider;
  shownEnds_ = ends;
}

HeldScrollBars::HeldScrollBars(const QAbstractScrollArea& view)
    : bars_{static_cast<QuietScrollBar*>(view.verticalScrollBar()),
            static_cast<QuietScrollBar*>(view.horizontalScrollBar())} {
  for (QuietScrollBar* bar : bars_) bar->Hold();
}

HeldScrollBars::~HeldScrollBars() {
  for (QuietScrollBar* bar : bars_) bar->Release();
}
