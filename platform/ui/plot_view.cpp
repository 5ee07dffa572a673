#include "platform/ui/plot_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/plot_scale.h"
#include "platform/ui/plot_paint.h"
#include "platform/ui/qt_text.h"

namespace {

constexpr int kRefreshMs = 16;
constexpr std::array<double, 2> kMinSpan{1e-3, 4.0};  // by axis: seconds, samples
constexpr double kMaxSpan = 1e12;
// A legend name is cut to the width of this many average characters.
constexpr double kLegendNameChars = 24;
constexpr qsizetype kTipLine = 80;  // characters of a name in a line of its tooltip

QString TickText(double value, double step) {
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 12);
  if (std::abs(value) < step / 2) value = 0;  // no "-0"
  if (std::abs(value) >= 1e7 || (value != 0 && std::abs(value) < 1e-4))
    return QString::number(value, 'g', 4);
  return QString::number(value, 'f', decimals);
}

QColor Blend(const QColor& a, const QColor& b, double share) {  // share of b
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// The values' range over every series' columns in view (the first and last entries lie beyond
// the edges); with nothing in view the edges' values, or a unit range.
PlotScale ValueRange(const std::vector<std::vector<PlotColumn>>& all) {
  double low = INFINITY;
  double high = -INFINITY;
  for (const auto& series : all) {
    for (std::size_t c = 1; c + 1 < series.size(); ++c) {
      if (!series[c].any) continue;
      low = std::min(low, series[c].min);
      high = std::max(high, series[c].max);
    }
  }
  if (!(low <= high)) {
    for (const auto& series : all)
      for (const PlotColumn* edge : {&series.front(), &series.back()})
        if (edge->any) low = std::min(low, edge->min), high = std::max(high, edge->max);
    if (!(low <= high)) low = 0, high = 1;
  }
  return FitPlotScale(low, high);
}

}  // namespace

PlotView::PlotView(const PlotStore& store, CodePage codePage, std::function<double()> clock,
                   QWidget* parent)
    : QWidget(parent), store_(store), codePage_(codePage), clock_(std::move(clock)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 200);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Wheel: zoom. Drag: pan. Double-click: back to live."));
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &PlotView::Refresh);
}

void PlotView::SetAxis(PlotAxis axis) {
  if (axis == axis_) return;
  if (!live_ && store_.RowCount() > 0) {  // a frozen view stays on the samples in its middle
    const std::uint64_t row =
        std::min(store_.RowAtOrAfter(axis_, Left() + Span() / 2), store_.EndRow() - 1);
    axis_ = axis;
    left_[Index()] = store_.X(axis_, row) - Span() / 2;
  }
  axis_ = axis;
  update();
}

void PlotView::SetLive(bool live) {
  if (live == live_) return;
  if (live) {
    live_ = true;
    refresh_.start();
    update();
    emit LiveChanged(true);
  } else {
    Freeze();
  }
}

void PlotView::ShowRange(double left, double span) {
  Freeze();
  left_[Index()] = left;
  span_[Index()] = std::clamp(span, kMinSpan[Index()], kMaxSpan);
  update();
}

void PlotView::Freeze() {
  if (!live_) return;
  left_[Index()] = LiveRight() - Span();
  live_ = false;
  refresh_.stop();
  emit LiveChanged(false);
}

void PlotView::Changed() {
  changed_ = true;
  if (live_ && !refresh_.isActive()) refresh_.start();
}

void PlotView::Refresh() {
  if (!live_ || !isVisible()) {
    refresh_.stop();
    return;
  }
  // new samples, or the clock moved the view by a column of device pixels: a repaint; once the
  // clock no longer moves it, the timer rests until the next samples
  const double columns = std::max(1.0, area_.width() * devicePixelRatioF());
  const bool moved = std::abs(LiveRight() - paintedRight_) * columns >= Span();
  if (changed_ || moved) {
    update();
  } else if (!ClockMoves()) {
    refresh_.stop();
  }
  changed_ = false;
}

// On the time axis the right edge is the clock while samples come; once none has come for half
// the span it stays where the newest sample is in the middle, so an idle view costs nothing.
double PlotView::LiveRight() const {
  if (store_.RowCount() == 0) return Span();
  const double last = store_.X(axis_, store_.EndRow() - 1);
  if (axis_ == PlotAxis::Sample) return std::max(last + 1, Span());
  const double now = clock_ ? std::min(clock_() - store_.Origin(), last + Span() / 2) : last;
  return std::max({last, now, Span()});
}

bool PlotView::ClockMoves() const {
  if (axis_ != PlotAxis::Time || store_.RowCount() == 0 || !clock_) return false;
  return clock_() - store_.Origin() < store_.X(axis_, store_.EndRow() - 1) + Span() / 2;
}

double PlotView::Left() const { return live_ ? LiveRight() - Span() : left_[Index()]; }

QRectF PlotView::PlotArea(const QRectF& rect, const QFontMetricsF& metrics) const {
  const double pad = metrics.height() * 0.5;
  const double yLabels = metrics.horizontalAdvance(QStringLiteral("-0.000000")) + pad;
  return rect.adjusted(yLabels, pad, -pad * 2, -(metrics.height() * 2 + pad));
}

bool PlotView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    for (const LegendRow& row : legend_) {
      if (!row.rect.contains(help->pos()) || row.series >= legendNames_.size()) continue;
      // a name without blanks is broken into lines, so that the tip shows it whole as far as a
      // screen holds it
      const QString& whole = legendNames_[row.series].whole;
      QStringList lines;
      for (qsizetype at = 0; at < whole.size(); at += kTipLine) lines << whole.mid(at, kTipLine);
      QToolTip::showText(help->globalPos(), PlainTip(lines.join(QLatin1Char('\n'))), this,
                         row.rect.toAlignedRect());
      return true;
    }
  }
  return QWidget::event(event);
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintedRight_ = Left() + Span();
  Render(painter, rect(), devicePixelRatioF());
}

void PlotView::Render(QPainter& painter, const QRectF& rect, qreal pixelRatio) const {
  PlotFrame frame;
  frame.paper = palette().color(QPalette::Base);
  frame.ink = palette().color(QPalette::Text);
  frame.dark = frame.paper.lightnessF() < 0.5;
  frame.grid = Blend(frame.paper, frame.ink, 0.15);
  painter.fillRect(rect, frame.paper);
  painter.setFont(font());
  const QFontMetricsF metrics(font(), painter.device());
  frame.area = PlotArea(rect, metrics);
  area_ = frame.area;
  legend_.clear();
  if (frame.area.width() < 4 || frame.area.height() < 4) return;
  frame.left = Left();
  frame.span = Span();
  frame.pixelRatio = pixelRatio;
  frame.columns = std::max(1, static_cast<int>(frame.area.width() * pixelRatio));
  frame.columnWidth = frame.area.width() / frame.columns;
  const SeriesColumns all = ColumnsInView(frame.left, frame.span, frame.columns);
  frame.scale = ValueRange(all);
  DrawGrid(painter, frame, metrics);
  PaintSeries(painter, frame, all, layer_);
  DrawLegend(painter, frame, metrics);
}

// Every series summed per pixel column, with the columns beyond each edge first and last.
PlotView::SeriesColumns PlotView::ColumnsInView(double left, double span, int columns) const {
  SeriesColumns all(store_.SeriesCount());
  for (std::size_t series = 0; series < all.size(); ++series)
    store_.Columns(series, axis_, left, left + span, columns, all[series]);
  return all;
}

// The frame, the grid lines with the axes' numbers, and the x axis' title.
void PlotView::DrawGrid(QPainter& painter, const PlotFrame& frame,
                        const QFontMetricsF& metrics) const {
  const QRectF& area = frame.area;
  painter.setPen(QPen(frame.grid, 0));
  painter.drawRect(area);
  const int most = std::max(2, static_cast<int>(area.height() / (metrics.height() * 2.5)));
  const PlotTicks yTicks = MakePlotTicks(frame.scale.low, frame.scale.high, most);
  for (const double y : yTicks.values) {
    painter.setPen(QPen(frame.grid, 0));
    painter.drawLine(QPointF(area.left(), frame.Y(y)), QPointF(area.right(), frame.Y(y)));
    painter.setPen(frame.ink);
    const QString text = TickText(y, yTicks.step);
    painter.drawText(QPointF(area.left() - metrics.horizontalAdvance(text) - metrics.height() / 4,
                             frame.Y(y) + metrics.ascent() / 2 - 1),
                     text);
  }
  const double right = frame.left + frame.span;
  const double labelWidth = metrics.horizontalAdvance(TickText(right, frame.span / 10)) * 1.8;
  const PlotTicks xTicks =
      MakePlotTicks(frame.left, right, std::max(2, static_cast<int>(area.width() / labelWidth)));
  for (const double x : xTicks.values) {
    painter.setPen(QPen(frame.grid, 0));
    painter.drawLine(QPointF(frame.X(x), area.top()), QPointF(frame.X(x), area.bottom()));
    painter.setPen(frame.ink);
    const QString text = TickText(x, xTicks.step);
    painter.drawText(QPointF(frame.X(x) - metrics.horizontalAdvance(text) / 2,
                             area.bottom() + metrics.ascent() + 2),
                     text);
  }
  const QString axisTitle =
      axis_ == PlotAxis::Time ? QStringLiteral("time (s)") : QStringLiteral("sample");
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(axisTitle) / 2,
                           area.bottom() + metrics.height() + metrics.ascent() + 2),
                   axisTitle);
}

// What the view leaves out or waits for, below the series in the legend.
QStringList PlotView::Notes() const {
  QStringList notes;
  if (store_.RowCount() == 0) notes << QStringLiteral("Waiting for lines of numbers");
  if (store_.Dropped())
    notes << QStringLiteral("Oldest samples dropped: %1 kept").arg(store_.RowCount());
  if (store_.SkippedSeries())
    notes << QStringLiteral("More than %1 series: the rest not kept").arg(PlotStore::kMaxSeries);
  if (!live_) notes << QStringLiteral("Paused: double-click for live");
  return notes;
}

// The series' name, whole and cut to the legend's width; cut once per name and width, as a long
// name costs the text layout a lot.
const PlotView::LegendName& PlotView::NameOf(std::size_t series,
                                             const QFontMetricsF& metrics) const {
  const double width = metrics.averageCharWidth() * kLegendNameChars;
  if (width != legendNameWidth_) {
    legendNames_.clear();
    legendNameWidth_ = width;
  }
  if (legendNames_.size() <= series) legendNames_.resize(series + 1);
  LegendName& name = legendNames_[series];
  const std::string& bytes = store_.SeriesName(series);
  if (name.bytes != bytes || name.cut.isEmpty()) {
    name.bytes = bytes;
    name.whole = FromBytes(codePage_, bytes);
    name.cut = metrics.elidedText(name.whole, Qt::ElideRight, width);
  }
  return name;
}

// The legend over the plot's top left: colour, name and last value of as many series as the
// plot's height holds (a line says how many more there are), then the notes.
void PlotView::DrawLegend(QPainter& painter, const PlotFrame& frame,
                          const QFontMetricsF& metrics) const {
  QStringList notes = Notes();
  const double rowHeight = metrics.height();
  const double swatch = rowHeight * 1.2;
  const double pad = rowHeight * 0.4;
  const auto fit = static_cast<std::size_t>(
      std::max(0.0, std::floor((frame.area.height() - pad * 4) / rowHeight)));
  const auto noteCount = static_cast<std::size_t>(notes.size());
  std::size_t shown = store_.SeriesCount();
  if (shown + noteCount > fit) {
    shown = fit > noteCount + 1 ? fit - noteCount - 1 : 0;
    notes.prepend(QStringLiteral("%1 more series").arg(store_.SeriesCount() - shown));
  }
  double width = 0;
  std::vector<QString> rows;
  for (std::size_t series = 0; series < shown; ++series) {
    const double last = store_.LastValue(series);
    rows.push_back(NameOf(series, metrics).cut + QStringLiteral("  ") +
                   (std::isnan(last) ? QStringLiteral("-")
                                     : QString::number(last, 'g', QLocale::FloatingPointShortest)));
    width = std::max(width, swatch + pad + metrics.horizontalAdvance(rows.back()));
  }
  for (const QString& note : notes) width = std::max(width, metrics.horizontalAdvance(note));
  const std::size_t lines = rows.size() + static_cast<std::size_t>(notes.size());
  if (lines == 0) return;
  const QRectF box(frame.area.left() + pad, frame.area.top() + pad, width + pad * 2,
                   static_cast<double>(lines) * rowHeight + pad * 2);
  QColor boxPaper = frame.paper;
  boxPaper.setAlphaF(0.85F);
  painter.setPen(QPen(frame.grid, 0));
  painter.setBrush(boxPaper);
  painter.drawRect(box);
  double y = box.top() + pad;
  for (std::size_t series = 0; series < rows.size(); ++series, y += rowHeight) {
    painter.setPen(QPen(SeriesColor(series, frame.dark), 2.5));
    painter.drawLine(QPointF(box.left() + pad, y + rowHeight / 2),
                     QPointF(box.left() + pad + swatch, y + rowHeight / 2));
    painter.setPen(frame.ink);
    painter.drawText(QPointF(box.left() + pad + swatch + pad, y + metrics.ascent()), rows[series]);
    legend_.push_back({QRectF(box.left(), y, box.width(), rowHeight), series});
  }
  for (const QString& note : notes) {
    painter.setPen(frame.ink);
    painter.drawText(QPointF(box.left() + pad, y + metrics.ascent()), note);
    y += rowHeight;
  }
}

void PlotView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  const double oldSpan = Span();
  const double span = std::clamp(oldSpan * std::pow(0.8, steps), kMinSpan[Index()], kMaxSpan);
  if (live_) {
    span_[Index()] = span;  // the right edge stays on the newest samples
  } else {
    const double share =
        area_.width() > 0
            ? std::clamp((event->position().x() - area_.left()) / area_.width(), 0.0, 1.0)
            : 1.0;
    const double at = left_[Index()] + share * oldSpan;
    left_[Index()] = at - share * span;
    span_[Index()] = span;
  }
  update();
  event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragStart_ = event->position();
  dragLeft_ = Left();
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || area_.width() <= 0) return;
  const double dx = event->position().x() - dragStart_.x();
  if (live_ && std::abs(dx) < 3) return;  // a click is no pan
  Freeze();
  left_[Index()] = dragLeft_ - dx / area_.width() * Span();
  update();
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void PlotView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  SetLive(true);
}
