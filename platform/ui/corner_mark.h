#pragma once
// A small mark in the bottom right corner of a scroll area's viewport ("LOG capture.txt 1.2 MB"):
// drawn over what the area shows, transparent to the mouse, moving nothing. It is a child of the
// area, not of the viewport, so that scrolling the viewport's contents leaves it in place; it
// follows the viewport when that changes size. Hidden while its text is empty.
#include <QLabel>

class QAbstractScrollArea;

class CornerMark : public QLabel {
  Q_OBJECT
public:
  explicit CornerMark(QAbstractScrollArea* area);
  // Shows text, or hides the mark for an empty one; the same text again changes nothing.
  void Show(const QString& text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Place();
  QAbstractScrollArea* area_;
};
