#pragma once
// The plot itself: one line per series of a PlotStore, over x (arrival time or sample number) and
// a y that scales to the values shown, with a legend of names, colours and last values.
//
// Does: follows the newest samples live (the last 10 s or 1000 samples at first); the wheel zooms
// x (around the pointer, or from the right edge while live), a drag pans, a double-click goes
// back to live; a pan or a pause freezes the view while the store goes on taking samples. Each
// pixel column draws the minimum and maximum of its samples, read from the store's summary, so a
// million samples cost a few dozen steps a column.
// Colours come from the palette (series colours lighter on a dark one); it draws at the screen's
// pixel ratio, and the same drawing goes to pictures (Render).
// Repaints about 60 times a second at most, and only while live and shown.
// Does not: own the samples.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "core/code_page.h"
#include "core/plot_store.h"

class PlotView : public QWidget {
  Q_OBJECT
public:
  // clock gives seconds on the clock the store's rows were timed with: the live view's right edge.
  PlotView(const PlotStore& store, CodePage codePage, std::function<double()> clock,
           QWidget* parent = nullptr);

  void SetAxis(PlotAxis axis);
  [[nodiscard]] PlotAxis Axis() const { return axis_; }
  void SetLive(bool live);
  // Leaves live and shows [left, left + span) of the axis shown.
  void ShowRange(double left, double span);
  [[nodiscard]] bool Live() const { return live_; }
  // The samples changed: a live view repaints at its next refresh.
  void Changed();
  // The x range shown now.
  [[nodiscard]] double Left() const;
  [[nodiscard]] double Span() const { return span_[Index()]; }

  // Draws the plot into rect as the window shows it; pixelRatio sets the columns (device pixels).
  void Render(QPainter& painter, const QRectF& rect, qreal pixelRatio) const;

signals:
  void LiveChanged(bool live);

protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  [[nodiscard]] std::size_t Index() const { return axis_ == PlotAxis::Time ? 0 : 1; }
  [[nodiscard]] double LiveRight() const;
  [[nodiscard]] QRectF PlotArea(const QRectF& rect, const QFontMetricsF& metrics) const;
  void Freeze();  // leaves live where the view is now
  void Refresh();

  const PlotStore& store_;
  CodePage codePage_;
  std::function<double()> clock_;
  PlotAxis axis_ = PlotAxis::Time;
  bool live_ = true;
  std::array<double, 2> span_{10.0, 1000.0};  // by axis: seconds, samples
  std::array<double, 2> left_{0.0, 0.0};      // by axis, while not live
  bool dragging_ = false;
  QPointF dragStart_;
  double dragLeft_ = 0;
  bool changed_ = false;
  QTimer refresh_;
  mutable QRectF area_;   // where the last paint drew the plot, for the mouse
  mutable QImage layer_;  // the dense series' columns of pixels, kept from paint to paint
};
