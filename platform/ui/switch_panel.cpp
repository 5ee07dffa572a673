/*
 * Draws a flat coloured panel with one line of centred text, turns left clicks into calls of
 * OnClick and describes the panel to assistive technology. Mouse events and accessible actions
 * both end in Click(), so a handler runs the same way from either. On or off is not stored: it
 * follows from comparing the caption with the off caption, so SetCaption is what flips a switch
 * and announces it. The accessible object keeps no copy of anything and asks the panel at each
 * query.
 */
#include "platform/ui/switch_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <string_view>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_text.h"

namespace {

class SwitchPanelAccessible : public QAccessibleWidget {
public:
  explicit SwitchPanelAccessible(SwitchPanel* panel) : QAccessibleWidget(panel) {}

  QAccessible::Role role() const override {
    if (Panel()->IsSwitch()) return QAccessible::Button;
    return Panel()->Caption().empty() ? QAccessible::Pane : QAccessible::StaticText;
  }
  QString text(QAccessible::Text kind) const override {
    const SwitchPanel* panel = Panel();
    switch (kind) {
      case QAccessible::Name:
        return panel->accessibleName().isEmpty() ? panel->CaptionText() : panel->accessibleName();
      case QAccessible::Value:
      case QAccessible::Description: return panel->CaptionText();
      default: return QAccessibleWidget::text(kind);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (Panel()->IsSwitch()) {
      state.checkable = true;
      state.checked = Panel()->IsOn();
    }
    return state;
  }
  QStringList actionNames() const override {
    if (!Panel()->IsSwitch()) return QAccessibleWidget::actionNames();
    return {pressAction(), toggleAction()};
  }
  void doAction(const QString& name) override {
    if (!Panel()->IsSwitch() || (name != pressAction() && name != toggleAction())) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // after the caller has its answer: a handler may show a modal error box
    QPointer<SwitchPanel> panel = Panel();
    // The panel is also the timer's context object, so a panel destroyed before the event loop
    // runs this gets no click.
    QTimer::singleShot(0, panel, [panel] {
      if (panel) panel->Click();
    });
  }

private:
  SwitchPanel* Panel() const { return static_cast<SwitchPanel*>(widget()); }
};

// Qt also asks with the names of base classes, so a class derived from the panel is served too;
// null leaves the object to other factories.
QAccessibleInterface* SwitchPanelAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("SwitchPanel") && object->isWidgetType())
    return new SwitchPanelAccessible(static_cast<SwitchPanel*>(object));
  return nullptr;
}

}  // namespace

SwitchPanel::SwitchPanel(QWidget* parent) : QFrame(parent) {
  // One factory serves every panel, so only the first one constructed installs it.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(SwitchPanelAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setFocusPolicy(Qt::NoFocus);
}

void SwitchPanel::SetCaption(const std::string& caption) {
  // Must be read before caption_ changes, since IsOn() compares the two captions. With off caption
  // "-U", going from "-U" to "+U" gives false then true, and the toggle is announced.
  const bool wasOn = IsOn();
  caption_ = caption;
  update();
  if (!QAccessible::isActive()) return;
  // The caption is the name only while no accessible name is set; otherwise it is announced as the
  // description.
  QAccessibleEvent named(this, accessibleName().isEmpty() ? QAccessible::NameChanged
                                                          : QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&named);
  if (isSwitch_ && wasOn != IsOn()) {
    QAccessible::State changed;
    // Marks which flag changed, not its new value; a listener reads that from state().
    changed.checked = true;
    QAccessibleStateChangeEvent toggled(this, changed);
    QAccessible::updateAccessibility(&toggled);
  }
}

QColor SwitchPanel::ShownTextColor() const {
  return ReadableTextColor(ToQColor(fontColor_), ToQColor(color_));
}

QString SwitchPanel::CaptionText() const { return FromBytes(codePage_, caption_); }

void SwitchPanel::SetAccessibleSwitch(const std::string& offCaption) {
  isSwitch_ = true;
  offCaption_ = offCaption;
}

void SwitchPanel::Click() {
  if (OnClick) RunGuarded([this] { OnClick(this); });
}

void SwitchPanel::SetCodePage(CodePage page) {
  codePage_ = page;
  // The bytes stay the same but their decoded text may not, so this repaints and announces it
  // again.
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
  if (event->type() == QEvent::ToolTip && ToolTipText) {
    // the text may quote a caption from a setup file: shown as it is, never as markup
    const QString tip = ToolTipText();
    // Set before the base class handles the event, which shows toolTip(); an empty text clears the
    // previous tip.
    setToolTip(tip.isEmpty() ? QString() : PlainTip(tip));
  }
  return QFrame::event(event);
}

void SwitchPanel::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QFrame opens its own on the same widget; the border
    // then goes over the fill.
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color_));
    if (!caption_.empty()) {
      painter.setFont(font());
      painter.setPen(ShownTextColor());
      // a caption is one line, centred; the panel clips what does not fit, as a panel does. Only
      // the middle of a very long caption can show, and laying out all of it would take seconds.
      constexpr std::size_t kMostShown = 4096;
      std::string_view shown = caption_;
      // For 10000 bytes, 2952 are skipped and the next 4096 drawn.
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
  if (click) Click();
}

// Leaves pressed_ false, so the release that follows does not click again.
void SwitchPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  // the second press of a double click: the first press and release were the click already
  event->accept();
}

void SwitchPanel::changeEvent(QEvent* event) {
  // Colours are worked out at each paint, so a repaint is enough.
  if (event->type() == QEvent::PaletteChange) update();
  QFrame::changeEvent(event);
}
