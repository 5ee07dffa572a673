#pragma once
// The plot's series drawn into one frame: a line per series through each pixel column's first and
// last value, or, where a series has samples in most columns, a bar per column from the value
// before it through its minimum and maximum (tall ones as pixels of one image). PlotView draws the
// grid and the legend around them; the same drawing goes to the screen and to pictures.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <cstddef>
#include <vector>

#include "core/plot_scale.h"
#include "core/plot_store.h"

class QPainter;

// One drawing: where the plot goes, its columns of device pixels, the x and y ranges shown, and
// the colours of the palette.
struct PlotFrame {
  QRectF area;
  double left = 0;
  double span = 1;
  int columns = 1;
  double columnWidth = 1;  // logical pixels
  qreal pixelRatio = 1;
  PlotScale scale;
  QColor paper, ink, grid;
  bool dark = false;

  [[nodiscard]] double X(double x) const { return area.left() + (x - left) / span * area.width(); }
  [[nodiscard]] double Y(double y) const {
    return area.bottom() - scale.Fraction(y) * area.height();
  }
};

// A series' colour: clearly told apart on a light page; on a dark one the same hues lighter.
[[nodiscard]] QColor SeriesColor(std::size_t index, bool dark);

// Draws each series of all (its pixel columns, the ones beyond each edge first and last) over the
// ones before it, clipped to the frame's area. layerImage is kept by the caller from drawing to
// drawing, so that its pixels are allocated once.
void PaintSeries(QPainter& painter, const PlotFrame& frame,
                 const std::vector<std::vector<PlotColumn>>& all, QImage& layerImage);
