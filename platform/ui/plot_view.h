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
// The legend gives each series' name (cut to a fixed width, the whole name in its tooltip), colour
// and last value, as many rows as the plot's height holds.
// Repaints about 60 times a second at most, and only while live, shown and something visible
// changed: on the time axis the view moves on with the clock while samples come, and once none
// has come for half its span it stays, the newest in its middle, until the next one.
// Does not: own the samples.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/plot_store.h"

struct PlotFrame;  // one drawing's place, x and y ranges and colours (plot_paint.h)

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
  bool event(QEvent* event) override;  // a legend row's tooltip: the series' whole name
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  using SeriesColumns = std::vector<std::vector<PlotColumn>>;
  struct LegendRow {
    QRectF rect;
    std::size_t series = 0;
  };
  struct LegendName {  // a series' name as the legend shows it, kept from paint to paint
    std::string bytes;
    QString whole;
    QString cut;
  };

  [[nodiscard]] std::size_t Index() const { return axis_ == PlotAxis::Time ? 0 : 1; }
  [[nodiscard]] double LiveRight() const;
  // The clock still moves a live view on (samples came within half its span).
  [[nodiscard]] bool ClockMoves() const;
  [[nodiscard]] QRectF PlotArea(const QRectF& rect, const QFontMetricsF& metrics) const;
  void Freeze();  // leaves live where the view is now
  void Refresh();

  // The parts of a drawing, in the order they are drawn.
  [[nodiscard]] SeriesColumns ColumnsInView(double left, double span, int columns) const;
  void DrawGrid(QPainter& painter, const PlotFrame& frame, const QFontMetricsF& metrics) const;
  void DrawLegend(QPainter& painter, const PlotFrame& frame, const QFontMetricsF& metrics) const;
  [[nodiscard]] QStringList Notes() const;
  [[nodiscard]] const LegendName& NameOf(std::size_t series, const QFontMetricsF& metrics) const;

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
  double paintedRight_ = 0;  // the right edge of the last paint
  mutable QRectF area_;      // where the last paint drew the plot, for the mouse
  mutable QImage layer_;     // the dense series' columns of pixels, kept from paint to paint
  mutable std::vector<LegendRow> legend_;        // where the last paint put each legend row
  mutable std::vector<LegendName> legendNames_;  // by series; cut for legendNameWidth_
  mutable double legendNameWidth_ = 0;
};
