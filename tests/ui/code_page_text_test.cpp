// The code page of the locale, both ways, through the real windows: received bytes shown, setup
// file texts loaded, shown and saved. (Typed text going out: transmit_test.cpp.)
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

struct PageCase {
  const char* name;
  CodePage page;
  QString oDoubleAcute;          // what byte F5 shows as
  std::string uDoubleAcuteEuro;  // what "ű€" is saved as
};

class CodePageTextTest : public FormFixture, public ::testing::WithParamInterface<PageCase> {
protected:
  CodePageTextTest() { codePage = GetParam().page; }

  // Loads or saves through the real dialog, accepted with the preset name.
  void ThroughDialog(TFileDialog* dialog, QAction* item, const QString& name) {
    dialog->FileName = name;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        static_cast<QDialog*>(shown)->accept();
    });
    answer.start(5);
    item->trigger();
  }
  QByteArray ReadAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void WriteAll(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir dir;
};

TEST_P(CodePageTextTest, ReceivedBytesShowAsTheCodePagesCharacters) {
  PtyPair pty;
  ConnectTo(pty.SlavePath());
  form->ClearREADBuffer1->trigger();
  pty.PeerWrite("\xF5\x80\x81Z");
  EXPECT_TRUE(WaitUntil([&] { return form->RichEdit1->Bytes().size() >= 4; }));
  form->RichEdit1->SelectAll();
  // 0x81 is undefined in both: shown as its hex box, copied as the byte's own value
  EXPECT_EQ(form->RichEdit1->SelectedText(),
            GetParam().oDoubleAcute + QChar(0x20AC) + QChar(0x81) + "Z");
}

TEST_P(CodePageTextTest, SetupTextsLoadShowAndSaveInTheCodePage) {
  const PageCase& c = GetParam();
  const QByteArray file =
      "1\r\n-2147483640\r\n-16\r\nMS Sans Serif\r\n0\r\n12\r\ny\r\ny\r\nn\r\nn\r\n"
      "0\r\n0\r\n4\r\n0\r\n0\r\n-U\r\n-U\r\n\xF5\r\nNormal\r\n\xF5\x81\r\n1000\r\n";
  WriteAll(dir.filePath("texts.cst"), file);
  ThroughDialog(form->OpenDialog1, form->LoadSetup1, dir.filePath("texts.cst"));
  ASSERT_TRUE(boxes.empty());
  EXPECT_EQ(form->Panel4->CaptionText(), c.oDoubleAcute);
  EXPECT_EQ(form->Edit1->text(), c.oDoubleAcute + QChar(0x81));

  ThroughDialog(form->SaveDialog1, form->SaveSetup1, dir.filePath("again.cst"));
  EXPECT_EQ(ReadAll(dir.filePath("again.cst")), file);  // every byte back as it was

  form->Edit2->setText(QString::fromUtf8("ű€"));
  ThroughDialog(form->SaveDialog1, form->SaveSetup1, dir.filePath("typed.cst"));
  EXPECT_TRUE(ReadAll(dir.filePath("typed.cst"))
                  .endsWith(QByteArray::fromStdString(c.uDoubleAcuteEuro + "\r\n")));

  WriteAll(dir.filePath("bad.cst"), "\xF5\r\n");
  ThroughDialog(form->OpenDialog1, form->LoadSetup1, dir.filePath("bad.cst"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "'" + c.oDoubleAcute + "' is not a valid integer value.");
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageTextTest,
                         ::testing::Values(PageCase{"CentralEuropean1250", CodePage::Windows1250,
                                                    QString::fromUtf8("ő"), "\xFB\x80"},
                                           PageCase{"Western1252", CodePage::Windows1252,
                                                    QString::fromUtf8("õ"), "?\x80"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
