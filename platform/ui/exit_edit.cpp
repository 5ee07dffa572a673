#include "platform/ui/exit_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_text.h"

ExitEdit::ExitEdit(QWidget* parent) : QLineEdit(parent) {}

ExitEdit::~ExitEdit() { StopWatching(); }

std::string ExitEdit::Text() const { return ToBytes(codePage_, text()); }

void ExitEdit::SetText(const std::string& text) { setText(FromBytes(codePage_, text)); }

void ExitEdit::focusInEvent(QFocusEvent* event) {
  StopWatching();  // back from the menu bar without having left
  QLineEdit::focusInEvent(event);
}

void ExitEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  switch (event->reason()) {
    case Qt::MenuBarFocusReason:
    case Qt::PopupFocusReason: WatchWhereFocusGoes(); return;
    case Qt::ActiveWindowFocusReason:  // another window: the field keeps the focus within its own
      return;
    default:
      if (OnExit) RunGuarded([this] { OnExit(this); });
  }
}

void ExitEdit::WatchWhereFocusGoes() {
  if (watch_) return;
  watch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || now == this || qobject_cast<QMenuBar*>(now) || qobject_cast<QMenu*>(now)) return;
    if (now->window() != window()) return;  // a dialog opened from the menu: not a control here
    StopWatching();
    if (OnExit) RunGuarded([this] { OnExit(this); });
  });
}

void ExitEdit::StopWatching() {
  if (watch_) disconnect(watch_);
  watch_ = {};
}
