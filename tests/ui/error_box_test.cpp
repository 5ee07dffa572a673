// The application's error box: what a failing handler shows, and that the program goes on.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "core/app_title.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/switch_panel.h"

// One test lets a handler throw inside RunGuarded and reads the real modal box from a queued
// timer. The other puts a sink in place of the box and clicks a panel with synthetic mouse events,
// so the same guard is reached through OnClick. Both expect the exception's text with a full stop
// added.
TEST(ErrorBox, FailingHandlerShowsOneStopBoxWithOkAndGoesOn) {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  // Queued before the throw because the modal box blocks RunGuarded; the box's own event loop runs
  // this.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    // Closes the box; without it RunGuarded would not return.
    box->button(QMessageBox::Ok)->click();
  });
  bool after = false;
  RunGuarded([&] {
    throw std::runtime_error("Write error (5), Input/output error");
    after = true;  // never reached: the handler ends where it failed
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(title.toStdString(),
            ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
  EXPECT_EQ(text, "Write error (5), Input/output error.");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
}

TEST(ErrorBox, PanelClickHandlerRunsThroughTheGuard) {
  std::vector<QString> boxes;
  SetErrorBoxSink([&](const QString&, const QString& message) { boxes.push_back(message); });
  SwitchPanel panel;
  panel.resize(40, 20);
  panel.OnClick = [](QObject*) {
    throw std::runtime_error("Error calling comm function (25), Inappropriate ioctl for device");
  };
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::NoButton, {});
  QApplication::sendEvent(&panel, &press);
  QApplication::sendEvent(&panel, &release);
  // The sink holds a reference to the local boxes, so it goes before the ASSERT, which can leave
  // the test early.
  SetErrorBoxSink(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error calling comm function (25), Inappropriate ioctl for device.");
}
