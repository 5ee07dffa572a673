#pragma once
// The receive window's scroll bars: bars that repaint only where their look changed, and only
// their own pixels.
//
// While the window follows the end, every arrival moves the range and the value; the slider moves
// by a pixel now and then, and painting the whole bar again for every arrival would cost more than
// the rows that came. While the window changes the range and the value together (HeldScrollBars),
// only the look they leave behind counts: the slider's place between the two changes is never
// shown. Does not: change what a bar does when the user drags, clicks or scrolls it (it is then
// painted as usual).
#include <QRect>
#include <QScrollBar>
#include <array>

class QAbstractScrollArea;

class QuietScrollBar : public QScrollBar {
public:
  QuietScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

  void Hold() { held_ = true; }
  void Release();

protected:
  bool event(QEvent* event) override;
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

private:
  [[nodiscard]] QRect SliderRect() const;
  // What the look of the bar depends on besides the slider: styles draw the arrow at an end as
  // disabled while the value stands there.
  [[nodiscard]] int Ends() const;
  void RememberShown();
  // Repaints what the slider covered and covers now, when that changed.
  void ShowSlider();

  QRect shownSlider_;
  int shownEnds_ = -1;
  bool held_ = false;
};

// Holds both scroll bars of a view, which must be QuietScrollBars, while it sets their ranges and
// values together; they show the result when this goes.
class HeldScrollBars {
public:
  explicit HeldScrollBars(const QAbstractScrollArea& view);
  HeldScrollBars(const HeldScrollBars&) = delete;
  HeldScrollBars& operator=(const HeldScrollBars&) = delete;
  ~HeldScrollBars();

private:
  std::array<QuietScrollBar*, 2> bars_;
};
