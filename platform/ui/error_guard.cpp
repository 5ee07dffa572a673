#include "platform/ui/error_guard.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "core/app_title.h"

namespace {
ErrorBoxSink& Sink() {
  static ErrorBoxSink sink;
  return sink;
}
}  // namespace

void SetErrorBoxSink(ErrorBoxSink sink) { Sink() = std::move(sink); }

void ShowErrorBox(const std::string& message) {
  const QString title = QString::fromStdString(
      ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  const QString text = QString::fromStdString(ErrorBoxText(message));
  if (Sink()) {
    Sink()(title, text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeWindow());
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

void ConnectGuarded(QAction* action, const std::function<void(QObject* sender)>& handler) {
  QObject::connect(action, &QAction::triggered, action,
                   [action, handler] { RunGuarded([action, &handler] { handler(action); }); });
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
}
