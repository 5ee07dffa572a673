#pragma once
// A main window for a test, with its error boxes caught in `boxes` instead of shown.
#include <gtest/gtest.h>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/fake_backend.h"
#include "tests/tools/wait_until.h"

class FormFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetErrorBoxSink([this](const QString&, const QString& text) { boxes.push_back(text); });
    form = std::make_unique<TForm1>(device ? device->MakeBackend() : nullptr, nullptr,
                                    kDesignPixelsPerInch, codePage);
  }
  void TearDown() override {
    form.reset();
    SetErrorBoxSink(nullptr);
  }
  // Connects to the device at path by clicking the connection switch.
  void ConnectTo(const std::string& path) {
    form->VC1->DeviceName = path;
    form->Panel2Click(form->Panel2);
    // a port on another machine connects later
    (void)WaitUntil([&] { return !form->VC1->Connecting(); }, 10000);
    ASSERT_EQ(form->Panel2->Caption(), "CONNECTED")
        << (boxes.empty() ? "" : boxes.back().toStdString());
  }

  // Port i's tip as the user reads it: Qt lays out a tip that looks like HTML as rich text. The
  // lines a long tip is broken into are joined again.
  QString PortTip(int i) const {
    QString tip = form->ComboBox4->itemData(i, Qt::ToolTipRole).toString();
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText().replace(u'\n', u' ');
  }

  std::shared_ptr<FakeDevice> device;  // null: the backend that serves the device name
  CodePage codePage = CodePage::Windows1252;
  std::vector<QString> boxes;
  std::unique_ptr<TForm1> form;
};
