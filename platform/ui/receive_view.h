#pragma once
// The receive window: a read-only scroll view over a byte buffer.
//
// Does: appends in amortized constant time, wraps lazily at word boundaries (or not at all),
// paints only the visible lines, repaints at most about 60 times a second, follows the end while
// the view is scrolled to the bottom, selection by mouse and keyboard, copy (Ctrl+C and a context
// menu), scrolling by keys and wheel. CR, LF and CR LF break the line; other codes 1-31 and 127
// show as visible symbols; 128-255 as Latin-1 characters.
// Does not: edit, trim, or interpret the bytes in any other way.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <string>
#include <string_view>

class ReceiveView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit ReceiveView(QWidget* parent = nullptr);

  void Append(std::string_view bytes);  // every byte as given, zero bytes included
  void Clear();
  void SetText(std::string_view bytes);
  [[nodiscard]] const std::string& Bytes() const;  // everything the view holds

  void SetTextFont(const QFont& font);
  void SetTextColor(const QColor& color);
  void SetWordWrap(bool on);

  [[nodiscard]] QString SelectedText() const;
  void SelectAll();
  void Copy() const;
};
