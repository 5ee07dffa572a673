#pragma once
// A one-line edit field with an exit event: OnExit runs when the input focus moves from it to
// another control. A trip to the menu bar (Alt, or a menu opened and closed again), a popup or a
// switch of windows is no exit; the focus moving on from the menu bar to another control is.
#include <QLineEdit>
#include <QMetaObject>
#include <functional>
#include <string>

#include "core/code_page.h"

class ExitEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit ExitEdit(QWidget* parent = nullptr);
  ~ExitEdit() override;
  // 8-bit text through the code page (Windows-1252 until set); a character that the code page
  // lacks becomes "?".
  [[nodiscard]] std::string Text() const;
  void SetText(const std::string& text);
  void SetCodePage(CodePage page) { codePage_ = page; }
  std::function<void(QObject* sender)> OnExit;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void WatchWhereFocusGoes();
  void StopWatching();
  QMetaObject::Connection watch_;  // while the focus is away on the menu bar or a menu
  CodePage codePage_ = CodePage::Windows1252;
};
