#include "platform/ui/receive_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <climits>

#include "platform/ui/receive_view.h"

namespace {

int ToInt(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

std::size_t ToSize(int value) { return static_cast<std::size_t>(std::max(value, 0)); }

class ReceiveViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  static constexpr int kMostText = 1 << 20;
  explicit ReceiveViewAccessible(ReceiveView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  [[nodiscard]] const ReceiveView* View() const {
    return static_cast<const ReceiveView*>(widget());
  }
  [[nodiscard]] ReceiveView* View() { return static_cast<ReceiveView*>(widget()); }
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
    if (kind == QAccessible::Value) return View()->TailText(kMostRead);
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }
};

QAccessibleInterface* ReceiveViewAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("ReceiveView") && object->isWidgetType())
    return new ReceiveViewAccessible(static_cast<ReceiveView*>(object));
  return nullptr;
}

}  // namespace

void InstallReceiveViewAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(ReceiveViewAccessibleFactory);
    return true;
  }();
  (void)installed;
}

QString ReceiveView::ShownText(std::size_t from, std::size_t to) const {
  to = std::min(to, text_.Size());
  if (from >= to) return {};
  QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  QChar* out = text.data();
  text_.ForEachPiece(from, to, [&](const char* piece, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      *out++ = QChar(characters_[static_cast<unsigned char>(piece[i])]);
  });
  return text;
}

QString ReceiveView::TailText(std::size_t count) const {
  const std::size_t size = text_.Size();
  const std::size_t start = size > count ? size - count : 0;
  const std::string bytes = text_.Bytes(start, size);
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) *out++ = QChar(characters_[static_cast<unsigned char>(byte)]);
  return text;
}

void ReceiveView::AnnounceAppended() {
  // one event per repaint at most, never per byte; a burst is told by its last characters
  constexpr std::size_t kMostTold = 4096;
  const std::size_t size = text_.Size();
  if (size < announced_) announced_ = 0;  // cleared
  if (size == announced_ || !QAccessible::isActive()) {
    announced_ = size;
    return;
  }
  const std::size_t from = std::max(announced_, size - std::min(size, kMostTold));
  announced_ = size;
  QAccessibleTextInsertEvent event(this, ToInt(from), ShownText(from, size));
  QAccessible::updateAccessibility(&event);
}
