#include "platform/ui/switch_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <string_view>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_text.h"

SwitchPanel::SwitchPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
}

void SwitchPanel::SetCaption(const std::string& caption) {
  caption_ = caption;
  setAccessibleName(FromBytes(codePage_, caption));
  update();
}

void SwitchPanel::SetCodePage(CodePage page) {
  codePage_ = page;
  SetCaption(caption_);
}

void SwitchPanel::SetColor(TColor color) {
  color_ = color;
  update();
}

void SwitchPanel::SetFontColor(TColor color) {
  fontColor_ = color;
  update();
}

bool SwitchPanel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && ToolTipText) setToolTip(ToolTipText());
  return QFrame::event(event);
}

void SwitchPanel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color_));
    if (!caption_.empty()) {
      painter.setFont(font());
      painter.setPen(ToQColor(fontColor_));
      // a caption is one line, centred; the panel clips what does not fit, as a panel does. Only
      // the middle of a very long caption can show, and laying out all of it would take seconds.
      constexpr std::size_t kMostShown = 4096;
      std::string_view shown = caption_;
      if (shown.size() > kMostShown)
        shown = shown.substr((shown.size() - kMostShown) / 2, kMostShown);
      painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine,
                       FromBytes(codePage_, shown));
    }
  }
  QFrame::paintEvent(event);
}

void SwitchPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QFrame::mousePressEvent(event);
}

void SwitchPanel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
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
