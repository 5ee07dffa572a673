#pragma once
// A one-line edit field with an exit event: OnExit runs whenever it loses the input focus.
#include <QLineEdit>
#include <functional>
#include <string>

class ExitEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit ExitEdit(QWidget* parent = nullptr);
  [[nodiscard]] std::string Text() const;  // Latin-1; characters outside it become "?"
  void SetText(const std::string& text);
  std::function<void(QObject* sender)> OnExit;

protected:
  void focusOutEvent(QFocusEvent* event) override;
};
