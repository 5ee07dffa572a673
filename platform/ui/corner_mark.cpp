/*
 * Keeps a label pinned to the viewport's bottom right corner, placing it again on each Show with
 * text and whenever the viewport moves or resizes.
 */
#include "platform/ui/corner_mark.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace {
constexpr int kInset = 3;  // from the viewport's edges, in pixels
}

CornerMark::CornerMark(QAbstractScrollArea* area) : QLabel(area), area_(area) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  QFont small = font();
  small.setPixelSize(11);
  small.setBold(true);
  setFont(small);
  // on the window's own colours, a little apart from the text beneath
  setStyleSheet(
      QStringLiteral("QLabel { color: palette(highlighted-text); background: palette(highlight); "
                     "border-radius: 3px; padding: 1px 4px; }"));
  area_->viewport()->installEventFilter(this);
  hide();
}

void CornerMark::Show(const QString& text) {
  if (text.isEmpty()) {
    hide();
    return;
  }
  if (text != this->text()) {
    setText(text);
    adjustSize();
  }
  Place();
  if (isHidden()) {
    show();
    raise();
  }
}

void CornerMark::Place() {
  const QRect port = area_->viewport()->geometry();
  // QRect::right() is left + width - 1, hence the + 1: with a viewport at x 0, 200 wide, and a
  // mark 50 wide, x is 199 + 1 - 50 - 3 = 147.
  move(port.right() + 1 - width() - kInset, port.bottom() + 1 - height() - kInset);
}

bool CornerMark::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) Place();
  // The base class returns false here, so the viewport still handles the event itself.
  return QLabel::eventFilter(watched, event);
}
