// On X11 a selection in the receive or the transmit window is also the primary selection, so a
// middle click pastes it in another program. Needs a system with a primary selection: the CTest
// test primary_selection_xvfb runs these on an X server of their own; elsewhere they are skipped.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>
#include <functional>

#include "platform/ui/receive_view.h"
#include "platform/ui/transmit_edit.h"

namespace {

// Checks that selecting text in either window by mouse, keys or call puts exactly that text into
// the primary selection. Each row pairs an action with the text expected afterwards. The fixture
// first fills and shows both widgets and plants a marker in the selection; the test then runs the
// row's action and reads the clipboard back. Mouse rows derive their points from font metrics or
// cursor rectangles, so they depend on the font and text set up beforehand.
struct SelectionCase {
  const char* name;
  std::function<void(ReceiveView& receive, TransmitEdit& transmit)> select;
  const char* primary;
};

class PrimarySelection : public ::testing::TestWithParam<SelectionCase> {
protected:
  void SetUp() override {
    // Both ways out of this branch keep the test body from running: a fatal failure or a skip in
    // SetUp ends the test there.
    if (!QGuiApplication::clipboard()->supportsSelection()) {
      // where the X server run asks for these, a missing primary selection is a failure
      if (qEnvironmentVariableIsSet("SERIVOX_EXPECT_PRIMARY")) FAIL() << "no primary selection";
      GTEST_SKIP() << "this system has no primary selection";
    }
    // ReceivePoint takes every column to be as wide as an "x", which holds only for a fixed-pitch
    // font.
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(12);
    receive.SetTextFont(font);
    receive.resize(300, 200);
    receive.show();
    receive.SetText("first line\r\nsecond line\r\n");
    receive.FlushUpdates();
    transmit.setPlainText(QStringLiteral("typed text"));
    transmit.show();
    // No row expects "before", so an action that never reaches the primary selection fails instead
    // of passing on text left by an earlier row.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
  }
  ReceiveView receive;
  TransmitEdit transmit;
};

TEST_P(PrimarySelection, IsWhatWasSelected) {
  const SelectionCase& c = GetParam();
  c.select(receive, transmit);
  EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection),
            QString::fromUtf8(c.primary));
}

// The middle of row 0's column `column` in the receive window.
QPoint ReceivePoint(const ReceiveView& view, int column) {
  // Aims at the middle of a cell, so rounding cannot slip into a neighbour: with an advance of 7.2
  // pixels, column 3 gives 3.5 * 7.2 = 25.2, so x is 25.
  const QFontMetricsF metrics(view.TextFont());
  return {qRound((column + 0.5) * metrics.horizontalAdvance(QLatin1Char('x'))),
          qCeil(metrics.lineSpacing()) / 2};
}

// The row's name becomes the end of the test's name, as in
// X11/PrimarySelection.IsWhatWasSelected/ReceiveDragged, so it must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    X11, PrimarySelection,
    ::testing::Values(SelectionCase{"ReceiveDragged",
                                    [](ReceiveView& view, TransmitEdit&) {
                                      // From the middle of "f" (column 0) to the middle of "s"
                                      // (column 3): the pressed cell counts and the released one
                                      // does not, which leaves "fir".
                                      QTest::mousePress(view.viewport(), Qt::LeftButton, {},
                                                        ReceivePoint(view, 0));
                                      QTest::mouseMove(view.viewport(), ReceivePoint(view, 3));
                                      QTest::mouseRelease(view.viewport(), Qt::LeftButton, {},
                                                          ReceivePoint(view, 3));
                                    },
                                    "fir"},
                      SelectionCase{"ReceiveWordDoubleClicked",
                                    [](ReceiveView& view, TransmitEdit&) {
                                      // Column 1 is the "i" inside "first", so the selection has
                                      // to grow both ways and stop at the blank.
                                      QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                                                         ReceivePoint(view, 1));
                                    },
                                    "first"},
                      SelectionCase{"ReceiveAllWithTheLineBreaksFolded",
                                    [](ReceiveView& view, TransmitEdit&) { view.SelectAll(); },
                                    "first line\nsecond line\n"},
                      SelectionCase{"ReceiveByKeys",
                                    [](ReceiveView& view, TransmitEdit&) {
                                      view.setFocus();
                                      // Shift+End extends from the caret, so an empty selection at
                                      // 0 makes it cover the whole first line, without its break.
                                      view.Select(0, 0);
                                      QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
                                    },
                                    "first line"},
                      SelectionCase{"TransmitByKeys",
                                    [](ReceiveView&, TransmitEdit& edit) {
                                      edit.setFocus();
                                      edit.moveCursor(QTextCursor::Start);
                                      QTest::keyClick(&edit, Qt::Key_End, Qt::ShiftModifier);
                                    },
                                    "typed text"},
                      SelectionCase{"TransmitDragged",
                                    [](ReceiveView&, TransmitEdit& edit) {
                                      // A new cursor on the document stands at position 0, which
                                      // gives the press point without moving the edit's own
                                      // cursor.
                                      const QPoint from =
                                          edit.cursorRect(QTextCursor(edit.document())).center();
                                      QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, from);
                                      QTextCursor end(edit.document());
                                      // Position 5 lies between the "d" and the blank, so the drag
                                      // covers characters 0 to 4, "typed".
                                      end.setPosition(5);
                                      const QPoint to = edit.cursorRect(end).center();
                                      QTest::mouseMove(edit.viewport(), to);
                                      QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, to);
                                    },
                                    "typed"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
