/*
 * Presents a widget that implements AccessibleText to Qt's accessibility layer.
 * InstallReceiveViewAccessible registers a factory; when Qt asks it for an interface, the factory
 * checks the object and wraps it in an adapter that holds a reference to the widget and no text of
 * its own. Reads of text and changes of selection go through that reference, with offsets
 * converted between Qt's int and size_t. News of inserted text goes the other way, as events sent
 * by AnnounceInserted.
 */
#include "platform/ui/receive_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

// Stops at INT_MAX: 3,000,000,000 becomes 2,147,483,647, where a plain cast would come out
// negative.
int ToInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

// A negative offset counts as 0; cast directly, -1 would become the largest size_t.
std::size_t ToSize(int value) { return static_cast<std::size_t>(std::max(value, 0)); }

class ReceiveViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  static constexpr int kMostText = 1 << 20;
  ReceiveViewAccessible(QWidget* widget, AccessibleText& text)
      : QAccessibleWidget(widget, QAccessible::EditableText), text_(text) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast to the exact base is needed: the caller gets a void* and takes it for a
    // QAccessibleTextInterface*, which does not sit at the same address as the QAccessibleWidget
    // base.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  [[nodiscard]] const AccessibleText* View() const { return &text_; }
  [[nodiscard]] AccessibleText* View() { return &text_; }
  int characterCount() const override { return ToInt(View()->Size()); }
  QString text(int start, int end) const override {
    if (start < 0 || end <= start) return {};
    end = std::min(end, start + kMostText);
    return View()->ShownText(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
  }
  int cursorPosition() const override { return ToInt(View()->Selection().first); }
  void setCursorPosition(int position) override {
    View()->Select(ToSize(position), ToSize(position));
  }
  int selectionCount() const override {
    const auto [from, to] = View()->Selection();
    return from == to ? 0 : 1;
  }
  void selection(int index, int* startOffset, int* endOffset) const override {
    const auto [from, to] = View()->Selection();
    const bool there = index == 0 && from != to;
    *startOffset = there ? ToInt(from) : 0;
    *endOffset = there ? ToInt(to) : 0;
  }
  void addSelection(int startOffset, int endOffset) override {
    // The view holds one selection, so adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
  }
  void setSelection(int, int startOffset, int endOffset) override {
    View()->Select(ToSize(startOffset), ToSize(endOffset));
  }
  void removeSelection(int) override {
    const std::size_t from = View()->Selection().first;
    View()->Select(from, from);
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int startIndex, int endIndex) override {
    View()->Reveal(ToSize(startIndex), ToSize(endIndex));
  }
  QString text(QAccessible::Text kind) const override {
    constexpr std::size_t kMostRead = 4096;
    // Only the tail is read, so asking for the value costs the same however much was received.
    if (kind == QAccessible::Value) return View()->TailText(kMostRead);
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }

private:
  AccessibleText& text_;
};

QAccessibleInterface* ReceiveViewAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("ReceiveView") || !object->isWidgetType()) return nullptr;
  // A cast across to an unrelated base, so only the run-time check can tell whether this widget
  // has it.
  auto* text = dynamic_cast<AccessibleText*>(object);
  if (text == nullptr) return nullptr;
  return new ReceiveViewAccessible(static_cast<QWidget*>(object), *text);
}

}  // namespace

void InstallReceiveViewAccessible() {
  // The initializer of a static runs once, on the first call.
  static const bool installed = [] {
    QAccessible::installFactory(ReceiveViewAccessibleFactory);
    return true;
  }();
  (void)installed;
}

bool AccessibilityActive() { return QAccessible::isActive(); }

void AnnounceInserted(QWidget* widget, std::size_t at, const QString& text) {
  // The event can live on the stack, as updateAccessibility does not take ownership of it.
  QAccessibleTextInsertEvent event(widget, ToInt(at), text);
  QAccessible::updateAccessibility(&event);
}
