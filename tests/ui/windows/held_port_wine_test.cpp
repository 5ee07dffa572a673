// The main window under wine, where another process can hold a COM port: tools/windows-check
// starts a second Serivox connected to the port named by SERIVOX_HELD_PORT (a pty of its pool
// mapped to it). Picked in the window's port list and connected, the port gives the box it always
// has, and its tooltip says why, in the system's words.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "tests/tools/form_fixture.h"

namespace {

class HeldPortWine : public FormFixture {};

TEST_F(HeldPortWine, APortHeldByAnotherProcessSaysWhyInItsTooltip) {
  const char* held = std::getenv("SERIVOX_HELD_PORT");
  if (held == nullptr) GTEST_SKIP() << "SERIVOX_HELD_PORT names no port that another process holds";
  form->show();
  const int index = form->ComboBox4->findText(QString::fromLatin1(held));
  ASSERT_GE(index, 0) << held << " is not in the port list";
  form->ComboBox4->SetItemIndex(index);
  form->ComboBox4Change(form->ComboBox4);
  RunGuarded([&] { form->Panel2Click(form->Panel2); });
  ASSERT_EQ(boxes.size(), 1u);
  // (the box puts a full stop after it)
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can't open device ") + QString::fromLatin1(held)))
      << boxes[0].toStdString();
  EXPECT_EQ(form->Panel2->Caption(), "DISCONNECTED");
  const QString tip = PortTip(index);
  std::printf("tooltip: %s\n", tip.toUtf8().constData());
  const QString marker = QStringLiteral("; the last connect failed: ");
  ASSERT_TRUE(tip.contains(marker)) << tip.toStdString();
  EXPECT_GT(tip.size() - tip.indexOf(marker) - marker.size(), 5) << tip.toStdString();
}

}  // namespace
