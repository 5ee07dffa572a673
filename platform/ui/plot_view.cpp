#include "platform/ui/plot_view.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt_text.h"

namespace {

constexpr int kRefreshMs = 16;
constexpr std::array<double, 2> kMinSpan{1e-3, 4.0};  // by axis: seconds, samples
constexpr double kMaxSpan = 1e12;
// Bars taller than this in all (device pixels) are drawn as pixels of an image of their own,
// which costs about a millisecond before the first pixel
constexpr double kLayerPixels = 400000;

// Steps of 1, 2 or 5 times a power of ten, at most about `most` of them over [low, high].
double TickStep(double low, double high, int most) {
  const double raw = (high - low) / std::max(most, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw) return factor * power;
  return 10 * power;
}

QString TickText(double value, double step) {
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 12);
  if (std::abs(value) < step / 2) value = 0;  // no "-0"
  if (std::abs(value) >= 1e7 || (value != 0 && std::abs(value) < 1e-4))
    return QString::number(value, 'g', 4);
  return QString::number(value, 'f', decimals);
}

// Clearly told apart on a light page; on a dark one the same hues lighter.
QColor SeriesColor(std::size_t index, bool dark) {
  static constexpr std::array<QRgb, 10> kColors{0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                                0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f, 0xbcbd22};
  QColor color(kColors[index % kColors.size()]);
  return dark ? color.lighter(150) : color;
}

QColor Blend(const QColor& a, const QColor& b, double share) {  // share of b
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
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
  // on the time axis a live view moves on with the clock, samples or none
  if (changed_ || (axis_ == PlotAxis::Time && store_.RowCount() > 0)) {
    update();
  } else {
    refresh_.stop();
  }
  changed_ = false;
}

double PlotView::LiveRight() const {
  if (store_.RowCount() == 0) return Span();
  const double last = store_.X(axis_, store_.EndRow() - 1);
  if (axis_ == PlotAxis::Sample) return std::max(last + 1, Span());
  const double now = clock_ ? clock_() - store_.Origin() : last;
  return std::max({last, now, Span()});
}

double PlotView::Left() const { return live_ ? LiveRight() - Span() : left_[Index()]; }

QRectF PlotView::PlotArea(const QRectF& rect, const QFontMetricsF& metrics) const {
  const double pad = metrics.height() * 0.5;
  const double yLabels = metrics.horizontalAdvance(QStringLiteral("-0.000000")) + pad;
  return rect.adjusted(yLabels, pad, -pad * 2, -(metrics.height() * 2 + pad));
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, rect(), devicePixelRatioF());
}

void PlotView::Render(QPainter& painter, const QRectF& rect, qreal pixelRatio) const {
  const QPalette& colors = palette();
  const QColor paper = colors.color(QPalette::Base);
  const QColor ink = colors.color(QPalette::Text);
  const bool dark = paper.lightnessF() < 0.5;
  const QColor grid = Blend(paper, ink, 0.15);
  painter.fillRect(rect, paper);
  painter.setFont(font());
  const QFontMetricsF metrics(font(), painter.device());
  const QRectF area = PlotArea(rect, metrics);
  area_ = area;
  if (area.width() < 4 || area.height() < 4) return;

  const double left = Left();
  const double span = Span();
  const int columns = std::max(1, static_cast<int>(area.width() * pixelRatio));
  const double columnWidth = area.width() / columns;

  // every series summed per column, and the values' range in view
  std::vector<std::vector<PlotColumn>> all(store_.SeriesCount());
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t series = 0; series < all.size(); ++series) {
    store_.Columns(series, axis_, left, left + span, columns, all[series]);
    for (std::size_t c = 1; c + 1 < all[series].size(); ++c) {
      if (!all[series][c].any) continue;
      low = std::min(low, all[series][c].min);
      high = std::max(high, all[series][c].max);
    }
  }
  if (!(low <= high)) {  // nothing in view: the edges' values, or a unit range
    for (const auto& series : all)
      for (const PlotColumn* edge : {&series.front(), &series.back()})
        if (edge->any) low = std::min(low, edge->min), high = std::max(high, edge->max);
    if (!(low <= high)) low = 0, high = 1;
  }
  if (high - low < 1e-12 * std::max(1.0, std::abs(high))) {
    const double half = std::max(std::abs(high) * 0.05, 0.5);
    low -= half;
    high += half;
  } else {
    const double margin = (high - low) * 0.05;
    low -= margin;
    high += margin;
  }
  const auto xOf = [&](double x) { return area.left() + (x - left) / span * area.width(); };
  const auto yOf = [&](double y) {
    return area.bottom() - (y - low) / (high - low) * area.height();
  };

  // grid and axes' numbers
  painter.setPen(QPen(grid, 0));
  painter.drawRect(area);
  const int most = std::max(2, static_cast<int>(area.height() / (metrics.height() * 2.5)));
  const double yStep = TickStep(low, high, most);
  for (double y = std::ceil(low / yStep) * yStep; y <= high; y += yStep) {
    painter.setPen(QPen(grid, 0));
    painter.drawLine(QPointF(area.left(), yOf(y)), QPointF(area.right(), yOf(y)));
    painter.setPen(ink);
    const QString text = TickText(y, yStep);
    painter.drawText(QPointF(area.left() - metrics.horizontalAdvance(text) - metrics.height() / 4,
                             yOf(y) + metrics.ascent() / 2 - 1),
                     text);
  }
  const double labelWidth = metrics.horizontalAdvance(TickText(left + span, span / 10)) * 1.8;
  const double xStep =
      TickStep(left, left + span, std::max(2, static_cast<int>(area.width() / labelWidth)));
  for (double x = std::ceil(left / xStep) * xStep; x <= left + span; x += xStep) {
    painter.setPen(QPen(grid, 0));
    painter.drawLine(QPointF(xOf(x), area.top()), QPointF(xOf(x), area.bottom()));
    painter.setPen(ink);
    const QString text = TickText(x, xStep);
    painter.drawText(
        QPointF(xOf(x) - metrics.horizontalAdvance(text) / 2, area.bottom() + metrics.ascent() + 2),
        text);
  }
  const QString axisTitle =
      axis_ == PlotAxis::Time ? QStringLiteral("time (s)") : QStringLiteral("sample");
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(axisTitle) / 2,
                           area.bottom() + metrics.height() + metrics.ascent() + 2),
                   axisTitle);

  // the series: per column from its first value through its range to its last
  painter.save();
  painter.setClipRect(
      area.adjusted(-1, -1, 1, 1).toAlignedRect());  // a rectangle of whole pixels clips fast
  QPolygonF line;
  const double thickness = 0.75;  // half the line's width, in logical pixels
  // Series with samples in most columns they span are drawn as one bar per column, a pixel column
  // wide, from the last value before it through its values: a stroked line through thousands of
  // points costs many times more.
  struct Bar {
    int column;
    double top, bottom;
  };
  std::vector<std::vector<Bar>> bars(all.size());
  double barPixels = 0;
  for (std::size_t series = 0; series < all.size(); ++series) {
    const std::vector<PlotColumn>& column = all[series];
    int filled = 0;
    int firstFilled = -1;
    int lastFilled = -1;
    for (int c = 0; c < columns; ++c) {
      if (!column[static_cast<std::size_t>(c) + 1].any) continue;
      ++filled;
      if (firstFilled < 0) firstFilled = c;
      lastFilled = c;
    }
    if (filled <= 8 || filled * 2 <= lastFilled - firstFilled + 1) continue;
    bool before = column.front().any;
    double previous = column.front().last;
    for (int c = 0; c < columns; ++c) {
      const PlotColumn& here = column[static_cast<std::size_t>(c) + 1];
      if (!here.any) continue;
      const double from = before ? std::min(here.min, previous) : here.min;
      const double to = before ? std::max(here.max, previous) : here.max;
      bars[series].push_back({c, yOf(to) - thickness, yOf(from) + thickness});
      barPixels += bars[series].back().bottom - bars[series].back().top;
      before = true;
      previous = here.last;
    }
  }
  // Tall bars onto pixels go as columns of device pixels into one image, drawn over the plot at
  // once: the painter fills a bar one span a pixel row, which for a zoomed-out view of noisy
  // values costs some ten times more. Short ones, and bars in vector pictures, are rectangles.
  const bool onPixels = painter.paintEngine() != nullptr &&
                        painter.paintEngine()->type() == QPaintEngine::Raster &&
                        barPixels * pixelRatio > kLayerPixels;
  const double layerTop = area.top() - 1;
  const int layerRows = static_cast<int>(std::ceil((area.height() + 2) * pixelRatio));
  bool layerUsed = false;
  const auto drawLayer = [&] {
    if (!layerUsed) return;
    painter.drawImage(QRectF(area.left(), layerTop, area.width(), layerRows / pixelRatio), layer_,
                      QRectF(0, 0, columns, layerRows));
    layerUsed = false;
  };
  std::vector<QRectF> rects;
  for (std::size_t series = 0; series < all.size(); ++series) {
    const std::vector<PlotColumn>& column = all[series];
    const QColor color = SeriesColor(series, dark);
    if (!bars[series].empty() && onPixels) {
      if (!layerUsed) {
        if (layer_.width() != columns || layer_.height() != layerRows)
          layer_ = QImage(columns, layerRows, QImage::Format_ARGB32_Premultiplied);
        layer_.fill(Qt::transparent);
        layerUsed = true;
      }
      const QRgb pixel = color.rgba();
      auto* const pixels = reinterpret_cast<QRgb*>(layer_.bits());
      const auto stride = static_cast<std::ptrdiff_t>(layer_.bytesPerLine() / 4);
      for (const Bar& bar : bars[series]) {
        const int top = std::clamp(static_cast<int>(std::floor((bar.top - layerTop) * pixelRatio)),
                                   0, layerRows);
        const int bottom = std::clamp(
            static_cast<int>(std::ceil((bar.bottom - layerTop) * pixelRatio)), 0, layerRows);
        QRgb* at = pixels + top * stride + bar.column;
        for (int row = top; row < bottom; ++row, at += stride) *at = pixel;
      }
      continue;
    }
    if (!bars[series].empty()) {
      rects.clear();
      for (const Bar& bar : bars[series])
        rects.emplace_back(area.left() + bar.column * columnWidth, bar.top, columnWidth,
                           bar.bottom - bar.top);
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.drawRects(rects.data(), static_cast<int>(rects.size()));
      continue;
    }
    drawLayer();  // what came before lies below this line
    // the line from column to column through each one's first and last value; where a column's
    // values spread wider, a bar as wide as the line spans them (three strokes up and down it
    // would cost the painter far more)
    line.clear();
    rects.clear();
    if (column.front().any) line << QPointF(xOf(column.front().x), yOf(column.front().last));
    for (int c = 0; c < columns; ++c) {
      const PlotColumn& here = column[static_cast<std::size_t>(c) + 1];
      if (!here.any) continue;
      const double x = area.left() + (c + 0.5) * columnWidth;
      line << QPointF(x, yOf(here.first));
      if (here.first != here.last) line << QPointF(x, yOf(here.last));
      if (yOf(here.min) - yOf(here.max) > thickness)
        rects.emplace_back(x - thickness, yOf(here.max) - thickness, thickness * 2,
                           yOf(here.min) - yOf(here.max) + thickness * 2);
    }
    if (column.back().any) line << QPointF(xOf(column.back().x), yOf(column.back().first));
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!rects.empty()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
    painter.setPen(QPen(color, thickness * 2));
    painter.setBrush(Qt::NoBrush);
    if (line.size() == 1) {
      painter.drawEllipse(line.front(), thickness * 2, thickness * 2);
    } else {
      painter.drawPolyline(line);
    }
  }
  drawLayer();
  painter.restore();

  // the legend: colour, name, last value; then what the view leaves out
  QStringList notes;
  if (store_.RowCount() == 0) notes << QStringLiteral("Waiting for lines of numbers");
  if (store_.Dropped())
    notes << QStringLiteral("Oldest samples dropped: %1 kept").arg(store_.RowCount());
  if (store_.SkippedSeries())
    notes << QStringLiteral("More than %1 series: the rest not kept").arg(PlotStore::kMaxSeries);
  if (!live_) notes << QStringLiteral("Paused: double-click for live");
  const double rowHeight = metrics.height();
  const double swatch = rowHeight * 1.2;
  double width = 0;
  std::vector<QString> rows;
  for (std::size_t series = 0; series < store_.SeriesCount(); ++series) {
    const double last = store_.LastValue(series);
    rows.push_back(FromBytes(codePage_, store_.SeriesName(series)) + QStringLiteral("  ") +
                   (std::isnan(last) ? QStringLiteral("-")
                                     : QString::number(last, 'g', QLocale::FloatingPointShortest)));
    width = std::max(width, swatch + rowHeight * 0.4 + metrics.horizontalAdvance(rows.back()));
  }
  for (const QString& note : notes) width = std::max(width, metrics.horizontalAdvance(note));
  const std::size_t lines = rows.size() + static_cast<std::size_t>(notes.size());
  if (lines == 0) return;
  const double pad = rowHeight * 0.4;
  const QRectF box(area.left() + pad, area.top() + pad, width + pad * 2,
                   static_cast<double>(lines) * rowHeight + pad * 2);
  QColor boxPaper = paper;
  boxPaper.setAlphaF(0.85F);
  painter.setPen(QPen(grid, 0));
  painter.setBrush(boxPaper);
  painter.drawRect(box);
  double y = box.top() + pad;
  for (std::size_t series = 0; series < rows.size(); ++series, y += rowHeight) {
    painter.setPen(QPen(SeriesColor(series, dark), 2.5));
    painter.drawLine(QPointF(box.left() + pad, y + rowHeight / 2),
                     QPointF(box.left() + pad + swatch, y + rowHeight / 2));
    painter.setPen(ink);
    painter.drawText(QPointF(box.left() + pad + swatch + rowHeight * 0.4, y + metrics.ascent()),
                     rows[series]);
  }
  for (const QString& note : notes) {
    painter.setPen(ink);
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
