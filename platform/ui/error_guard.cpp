#include "platform/ui/error_guard.h"
#include "platform/ui/qt_text.h"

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
// The box wraps its text at blanks only: a long run without one (a quoted line of a file) gets a
// zero-width break opportunity every so often, or the box would cut it off at its right edge.
QString Wrappable(const QString& text) {
  constexpr int kLongestRun = 60;
  QString shown;
  shown.reserve(text.size() + text.size() / kLongestRun);
  int run = 0;
  for (const QChar ch : text) {
    run = ch.isSpace() ? 0 : run + 1;
    if (run > kLongestRun) {
      shown += QChar(0x200B);
      run = 1;
    }
    shown += ch;
  }
  return shown;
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
  QMessageBox box(QMessageBox::Critical, title, QString(), QMessageBox::Ok,
                  QApplication::activeWindow());
  // the text quotes file names and lines of files: shown as it is, never as markup (set before
  // the text, so that it is never parsed as markup at all)
  box.setTextFormat(Qt::PlainText);
  // a name of 100,000 characters (a host name, a line of a file) is cut in its middle, so the
  // box is never taller than the screen
  box.setText(Wrappable(ElideMiddle(text, 2000, 40)));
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
