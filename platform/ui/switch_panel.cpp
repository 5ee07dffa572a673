#include "platform/ui/switch_panel.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"

SwitchPanel::SwitchPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
}

void SwitchPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  setAccessibleName(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())));
  update();
}

void SwitchPanel::SetColor(TColor color) {
  color_ = color;
  update();
}

void SwitchPanel::SetFontColor(TColor color) {
  fontColor_ = color;
  update();
}

void SwitchPanel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color_));
    if (!caption_.empty()) {
      painter.setFont(font());
      painter.setPen(ToQColor(fontColor_));
      // a caption is one line; the panel clips what does not fit, as a panel does
      painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromLatin1(caption_.data(), static_cast<qsizetype>(caption_.size())));
    }
  }
  QFrame::paintEvent(event);
}

void SwitchPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QFrame::mousePressEvent(event);
}

void SwitchPanel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QFrame::mouseReleaseEvent(event);
  if (click && OnClick) RunGuarded([this] { OnClick(this); });
}

void SwitchPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  // the second press of a double click: the first press and release were the click already
  event->accept();
}

void SwitchPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QFrame::changeEvent(event);
}
