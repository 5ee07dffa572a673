#pragma once
// A one-line edit field with an exit event: OnExit runs whenever it loses the input focus.
#include <QLineEdit>
#include <functional>
#include <string>

#include "core/code_page.h"

class ExitEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit ExitEdit(QWidget* parent = nullptr);
  // 8-bit text through the code page (Windows-1252 until set); a character that the code page
  // lacks becomes "?".
  [[nodiscard]] std::string Text() const;
  void SetText(const std::string& text);
  void SetCodePage(CodePage page) { codePage_ = page; }
  std::function<void(QObject* sender)> OnExit;

protected:
  void focusOutEvent(QFocusEvent* event) override;

private:
  CodePage codePage_ = CodePage::Windows1252;
};
