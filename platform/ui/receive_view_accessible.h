#pragma once
// The receive window to assistive technology (screen readers): read-only, multi-line text whose
// value is the end of what was received, with the text interface (the text as shown, the caret,
// the selection, scrolling a part into view).
//
// Offsets past what an int holds are not reachable, and a read gives at most a megabyte of
// characters. The window tells of what arrives (AnnounceInserted), one event per repaint at most.
// Does not: let a reader change the text. The window is reached through AccessibleText alone.
#include <QString>
#include <cstddef>
#include <utility>

class QWidget;

// What the accessible object reads of the window and does to it.
class AccessibleText {
public:
  [[nodiscard]] virtual std::size_t Size() const = 0;  // characters shown
  // The characters of [from, to) as shown, one for each.
  [[nodiscard]] virtual QString ShownText(std::size_t from, std::size_t to) const = 0;
  // The last characters, at most `count`: the window's value.
  [[nodiscard]] virtual QString TailText(std::size_t count) const = 0;
  // The selection [first, second), empty where the cursor stands.
  [[nodiscard]] virtual std::pair<std::size_t, std::size_t> Selection() const = 0;
  virtual void Select(std::size_t anchor, std::size_t cursor) = 0;
  // Selects [from, to) and scrolls it into view.
  virtual void Reveal(std::size_t from, std::size_t to) = 0;

protected:
  AccessibleText() = default;
  AccessibleText(const AccessibleText&) = default;
  AccessibleText& operator=(const AccessibleText&) = default;
  ~AccessibleText() = default;
};

// Has assistive technology given the object above for every widget of the class ReceiveView that
// is an AccessibleText; the first call does it, later ones do nothing.
void InstallReceiveViewAccessible();
// Whether assistive technology is listening: nothing need be told while it is not.
[[nodiscard]] bool AccessibilityActive();
// Tells assistive technology that `text` was inserted at `at` in the widget's text.
void AnnounceInserted(QWidget* widget, std::size_t at, const QString& text);
