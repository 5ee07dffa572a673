// Keyboard and mouse as a user expects them: double clicks on switches, Tab in the transmit
// window, trips to the menu bar from a time-out field.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

// Each test starts with the form shown and active and with a pseudo-terminal of its own, which
// only the switch tests connect to.
class UserInputTest : public FormFixture {
protected:
  void SetUp() override {
    // The base comes first because the lines below already use the form.
    FormFixture::SetUp();
    form->show();  // keys, focus and window-level mouse events need an active, shown window
    QApplication::setActiveWindow(form.get());
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with keys that go
    // nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  // A double click through the window, as the window system hands it to the application.
  void DoubleClick(QWidget* widget) {
    // The event goes to the native window, so the widget's centre has to be given in the form's
    // coordinates. That window's handle exists only once the form has been shown.
    const QPoint at = widget->mapTo(form.get(), widget->rect().center());
    QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }

  PtyPair pty;
};

struct DoubleClickCase {
  const char* name;
  // A function instead of a pointer, because the cases are built before there is any form.
  std::function<SwitchPanel*(TForm1&)> panel;
  bool connectFirst;
  const char* captionAfter;  // as after one single click
};

class SwitchDoubleClickTest : public UserInputTest,
                              public ::testing::WithParamInterface<DoubleClickCase> {};

// A switch that took the double click as two clicks would end where it began: DISCONNECTED,
// CONNECTED, DISCONNECTED. The caption after it therefore tells one click from two, and the last
// check ties the connection caption to the port's real state.
TEST_P(SwitchDoubleClickTest, IsOneClick) {
  const DoubleClickCase& c = GetParam();
  form->VC1->DeviceName = pty.SlavePath();
  if (c.connectFirst) form->Panel2Click(form->Panel2);
  DoubleClick(c.panel(*form));
  EXPECT_EQ(c.panel(*form)->Caption(), c.captionAfter);
  EXPECT_EQ(form->VC1->Active(), form->Panel2->Caption() == "CONNECTED");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchDoubleClickTest,
    ::testing::Values(DoubleClickCase{"ConnectionConnects", [](TForm1& f) { return f.Panel2; },
                                      false, "CONNECTED"},
                      DoubleClickCase{"ConnectionDisconnects", [](TForm1& f) { return f.Panel2; },
                                      true, "DISCONNECTED"},
                      DoubleClickCase{"ReceiveModeFlipsOnce", [](TForm1& f) { return f.Panel4; },
                                      false, "Inverz"},
                      DoubleClickCase{"TransmitModeFlipsOnce", [](TForm1& f) { return f.Panel5; },
                                      false, "Inverz"}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& row) {
      return std::string(row.param.name);
    });

TEST_F(UserInputTest, TabInTheTransmitWindowMovesTheFocusBothWays) {
  const QString text = form->RichEdit2->toPlainText();
  form->RichEdit2->setFocus();
  QTest::keyClick(form->RichEdit2, Qt::Key_Tab);
  EXPECT_TRUE(form->BitBtn2->hasFocus());
  // The first Tab moved the focus to the button, so it is put back before going the other way.
  form->RichEdit2->setFocus();
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift held.
  QTest::keyClick(form->RichEdit2, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(form->RichEdit1->hasFocus());
  EXPECT_EQ(form->RichEdit2->toPlainText(), text);  // no tab character went in
}

struct MenuTripCase {
  const char* name;
  std::function<void(TForm1&)> trip;
  // True when the trip must count as leaving the field, so that the 250 typed there reaches the
  // component.
  bool exits;
};

class TimeoutFieldMenuTripTest : public UserInputTest,
                                 public ::testing::WithParamInterface<MenuTripCase> {};

// The component's receive time-out stays 0 until the user first leaves the receive time-out field.
TEST_P(TimeoutFieldMenuTripTest, OnlyAnotherControlTakingTheFocusIsAnExit) {
  const MenuTripCase& c = GetParam();
  form->Edit1->setFocus();
  form->Edit1->SetText("250");
  c.trip(*form);
  QApplication::processEvents();
  EXPECT_EQ(form->VC1->ReadTimeout, c.exits ? 250 : 0);
  EXPECT_TRUE(boxes.empty());
}

// Returns void because ASSERT_TRUE can only be used in such a function. A failure leaves just this
// helper; the trip that called it goes on.
void OpenFileMenuWithTheMouse(TForm1& form) {
  // The rectangle is in the menu bar's own coordinates, so its centre can be clicked there
  // directly.
  const QRect entry = form.MainMenu1->actionGeometry(form.File1->menuAction());
  QTest::mouseClick(form.MainMenu1, Qt::LeftButton, {}, entry.center());
  ASSERT_TRUE(WaitUntil([&] { return form.File1->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Trips, TimeoutFieldMenuTripTest,
    ::testing::Values(MenuTripCase{"MenuOpenedAndClosedWithEsc",
                                   [](TForm1& f) {
                                     OpenFileMenuWithTheMouse(f);
                                     QTest::keyClick(f.File1, Qt::Key_Escape);
                                     // The first Esc closes the menu and this one leaves the menu
                                     // bar, which gives the focus back to the field.
                                     QTest::keyClick(f.MainMenu1, Qt::Key_Escape);
                                   },
                                   false},
                      MenuTripCase{"MenuBarByAltAndBack",
                                   [](TForm1& f) {
                                     f.MainMenu1->setFocus(Qt::MenuBarFocusReason);
                                     f.Edit1->setFocus(Qt::MenuBarFocusReason);
                                   },
                                   false},
                      MenuTripCase{"MenuBarByAltThenAnotherControl",
                                   [](TForm1& f) {
                                     f.MainMenu1->setFocus(Qt::MenuBarFocusReason);
                                     // The field lost the focus one step earlier, to the menu bar,
                                     // and that alone is no exit. The exit is due only now that
                                     // another control takes it, so the form has to remember the
                                     // field across the trip: Edit1, menu bar, ComboBox1, then 250
                                     // is applied.
                                     f.ComboBox1->setFocus(Qt::MouseFocusReason);
                                   },
                                   true},
                      MenuTripCase{"TabToTheNextControl",
                                   [](TForm1& f) { QTest::keyClick(f.Edit1, Qt::Key_Tab); }, true}),
    [](const ::testing::TestParamInfo<MenuTripCase>& row) { return std::string(row.param.name); });

}  // namespace
