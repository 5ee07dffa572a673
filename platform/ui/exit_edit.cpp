#include "platform/ui/exit_edit.h"

#include <QFocusEvent>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_text.h"

ExitEdit::ExitEdit(QWidget* parent) : QLineEdit(parent) {}

std::string ExitEdit::Text() const { return ToBytes(codePage_, text()); }

void ExitEdit::SetText(const std::string& text) { setText(FromBytes(codePage_, text)); }

void ExitEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // a popup (the context menu) or a switch of windows does not leave the field
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  if (OnExit) RunGuarded([this] { OnExit(this); });
}
