#include "platform/ui/plot_paint.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

QColor SeriesColor(std::size_t index, bool dark) {
  static constexpr std::array<QRgb, 10> kColors{0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                                0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f, 0xbcbd22};
  QColor color(kColors[index % kColors.size()]);
  return dark ? color.lighter(150) : color;
}

namespace {

constexpr double kThickness = 0.75;  // half a series line's width, in logical pixels
// Bars taller than this in all (device pixels) are drawn as pixels of an image of their own,
// which costs about a millisecond before the first pixel
constexpr double kLayerPixels = 400000;

// A dense series' bar in one pixel column, in logical pixels.
struct Bar {
  int column;
  double top, bottom;
};

// Series with samples in most columns they span are drawn as one bar per column, a pixel column
// wide, from the last value before it through its values: a stroked line through thousands of
// points costs many times more. Other series get none: they are drawn as lines.
std::vector<Bar> DenseBars(const std::vector<PlotColumn>& column, const PlotFrame& frame) {
  std::vector<Bar> bars;
  int filled = 0;
  int firstFilled = -1;
  int lastFilled = -1;
  for (int c = 0; c < frame.columns; ++c) {
    if (!column[static_cast<std::size_t>(c) + 1].any) continue;
    ++filled;
    if (firstFilled < 0) firstFilled = c;
    lastFilled = c;
  }
  if (filled <= 8 || filled * 2 <= lastFilled - firstFilled + 1) return bars;
  bool before = column.front().any;
  double previous = column.front().last;
  for (int c = 0; c < frame.columns; ++c) {
    const PlotColumn& here = column[static_cast<std::size_t>(c) + 1];
    if (!here.any) continue;
    const double from = before ? std::min(here.min, previous) : here.min;
    const double to = before ? std::max(here.max, previous) : here.max;
    bars.push_back({c, frame.Y(to) - kThickness, frame.Y(from) + kThickness});
    before = true;
    previous = here.last;
  }
  return bars;
}

// Tall bars onto pixels go as columns of device pixels into one image, drawn over the plot at
// once: the painter fills a bar one span a pixel row, which for a zoomed-out view of noisy values
// costs some ten times more.
class BarLayer {
public:
  BarLayer(QImage& image, const PlotFrame& frame)
      : image_(image),
        frame_(frame),
        top_(frame.area.top() - 1),
        rows_(static_cast<int>(std::ceil((frame.area.height() + 2) * frame.pixelRatio))) {}

  void Put(const std::vector<Bar>& bars, const QColor& color) {
    if (!used_) {
      if (image_.width() != frame_.columns || image_.height() != rows_)
        image_ = QImage(frame_.columns, rows_, QImage::Format_ARGB32_Premultiplied);
      image_.fill(Qt::transparent);
      used_ = true;
    }
    const QRgb pixel = color.rgba();
    auto* const pixels = reinterpret_cast<QRgb*>(image_.bits());
    const auto stride = static_cast<std::ptrdiff_t>(image_.bytesPerLine() / 4);
    for (const Bar& bar : bars) {
      const int top =
          std::clamp(static_cast<int>(std::floor((bar.top - top_) * frame_.pixelRatio)), 0, rows_);
      const int bottom = std::clamp(
          static_cast<int>(std::ceil((bar.bottom - top_) * frame_.pixelRatio)), 0, rows_);
      QRgb* at = pixels + top * stride + bar.column;
      for (int row = top; row < bottom; ++row, at += stride) *at = pixel;
    }
  }

  // Draws what was put since the last time: what is drawn next lies above it.
  void DrawOnto(QPainter& painter) {
    if (!used_) return;
    painter.drawImage(
        QRectF(frame_.area.left(), top_, frame_.area.width(), rows_ / frame_.pixelRatio), image_,
        QRectF(0, 0, frame_.columns, rows_));
    used_ = false;
  }

private:
  QImage& image_;
  const PlotFrame& frame_;
  double top_;
  int rows_;
  bool used_ = false;
};

// Short bars, and bars in vector pictures, are rectangles.
void PaintBarRects(QPainter& painter, const std::vector<Bar>& bars, const QColor& color,
                   const PlotFrame& frame, std::vector<QRectF>& rects) {
  rects.clear();
  for (const Bar& bar : bars)
    rects.emplace_back(frame.area.left() + bar.column * frame.columnWidth, bar.top,
                       frame.columnWidth, bar.bottom - bar.top);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawRects(rects.data(), static_cast<int>(rects.size()));
}

// The line from column to column through each one's first and last value; where a column's
// values spread wider, a bar as wide as the line spans them (three strokes up and down it would
// cost the painter far more).
void PaintLine(QPainter& painter, const std::vector<PlotColumn>& column, const QColor& color,
               const PlotFrame& frame, QPolygonF& line, std::vector<QRectF>& rects) {
  line.clear();
  rects.clear();
  if (column.front().any) line << QPointF(frame.X(column.front().x), frame.Y(column.front().last));
  for (int c = 0; c < frame.columns; ++c) {
    const PlotColumn& here = column[static_cast<std::size_t>(c) + 1];
    if (!here.any) continue;
    const double x = frame.area.left() + (c + 0.5) * frame.columnWidth;
    line << QPointF(x, frame.Y(here.first));
    if (here.first != here.last) line << QPointF(x, frame.Y(here.last));
    const double top = frame.Y(here.max);
    const double bottom = frame.Y(here.min);
    if (bottom - top > kThickness)
      rects.emplace_back(x - kThickness, top - kThickness, kThickness * 2,
                         bottom - top + kThickness * 2);
  }
  if (column.back().any) line << QPointF(frame.X(column.back().x), frame.Y(column.back().first));
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!rects.empty()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
  }
  painter.setPen(QPen(color, kThickness * 2));
  painter.setBrush(Qt::NoBrush);
  if (line.size() == 1) {
    painter.drawEllipse(line.front(), kThickness * 2, kThickness * 2);
  } else {
    painter.drawPolyline(line);
  }
}

}  // namespace

// The series in order, each over the ones before: dense ones as bars (onto pixels through the
// layer when tall), the others as lines.
void PaintSeries(QPainter& painter, const PlotFrame& frame,
                 const std::vector<std::vector<PlotColumn>>& all, QImage& layerImage) {
  painter.save();
  // a rectangle of whole pixels clips fast
  painter.setClipRect(frame.area.adjusted(-1, -1, 1, 1).toAlignedRect());
  std::vector<std::vector<Bar>> bars(all.size());
  double barPixels = 0;
  for (std::size_t series = 0; series < all.size(); ++series) {
    bars[series] = DenseBars(all[series], frame);
    for (const Bar& bar : bars[series]) barPixels += bar.bottom - bar.top;
  }
  const bool onPixels = painter.paintEngine() != nullptr &&
                        painter.paintEngine()->type() == QPaintEngine::Raster &&
                        barPixels * frame.pixelRatio > kLayerPixels;
  BarLayer layer(layerImage, frame);
  QPolygonF line;
  std::vector<QRectF> rects;
  for (std::size_t series = 0; series < all.size(); ++series) {
    const QColor color = SeriesColor(series, frame.dark);
    if (!bars[series].empty() && onPixels) {
      layer.Put(bars[series], color);
    } else if (!bars[series].empty()) {
      PaintBarRects(painter, bars[series], color, frame, rects);
    } else {
      layer.DrawOnto(painter);  // what came before lies below this line
      PaintLine(painter, all[series], color, frame, line, rects);
    }
  }
  layer.DrawOnto(painter);
  painter.restore();
}
