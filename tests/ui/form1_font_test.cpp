// The "Font " menu item and the dialog's Apply acting on the two data windows.
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QPixmap>
#include <QPlainTextEdit>
#include <memory>

#include "app/form1.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_view.h"
#include "tests/ui/font_dialog_driver.h"

namespace {

// Each test gets a fresh form. Texts sent to the error box sink are gathered in boxes, and
// TearDown fails the test if there are any, so the tests need no check of their own for unexpected
// boxes.
class Form1FontTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallFontSubstitutions();
    // Installed before the form is built, so that a box raised during construction is caught too.
    SetErrorBoxSink([this](const QString&, const QString& text) { boxes.push_back(text); });
    form = std::make_unique<TForm1>();
  }
  void TearDown() override {
    // The form is destroyed while the sink still stands, so its destructor's boxes count as well.
    // The sink holds this and is therefore removed before the fixture goes.
    form.reset();
    SetErrorBoxSink(nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
  }
  // The action is handed over before the trigger because the tests read the fonts as soon as this
  // returns: the dialog has to be worked and closed inside trigger().
  void ChooseFont(std::function<void(QDialog&)> act) {
    WhenFontDialogShows(std::move(act));
    form->FontSetup1->trigger();
  }
  // What the windows show, not only the values they hold.
  void ExpectShown(const TFont& font) {
    EXPECT_EQ(form->RichEdit1->TextFont(), ToQFont(font));
    EXPECT_EQ(form->RichEdit1->TextColor(), ToQColor(font.Color));
    EXPECT_EQ(form->RichEdit2->font(), ToQFont(font));
    EXPECT_EQ(form->RichEdit2->palette().color(QPalette::Text), ToQColor(font.Color));
  }

  std::vector<QString> boxes;
  std::unique_ptr<TForm1> form;
};

TEST_F(Form1FontTest, CancelRightAwayLeavesBothFonts) {
  const TFont receive = form->ReceiveFont();
  const TFont transmit = form->TransmitFont();
  // With equal fonts at the start, a wrong copy from one window to the other would go unnoticed.
  ASSERT_NE(receive, transmit);
  ChooseFont([](QDialog& window) { ClickButton(window, "cancelButton"); });
  EXPECT_EQ(form->ReceiveFont(), receive);
  EXPECT_EQ(form->TransmitFont(), transmit);
}

TEST_F(Form1FontTest, OkUntouchedGivesTheTransmitWindowTheReceiveFont) {
  const TFont receive = form->ReceiveFont();
  ChooseFont([](QDialog& window) { ClickButton(window, "okButton"); });
  EXPECT_EQ(form->ReceiveFont(), receive);
  EXPECT_EQ(form->TransmitFont(), receive);
  ExpectShown(receive);

  // A fixed pitch from a loaded setup survives a choice and reaches the transmit window.
  TFont fixed = receive;
  fixed.SetName("Liberation Mono");
  fixed.Pitch = fpFixed;
  form->SetReceiveFont(fixed);
  ChooseFont([](QDialog& window) {
    TypeSize(window, 10);
    ClickButton(window, "okButton");
  });
  EXPECT_EQ(form->TransmitFont().Pitch, fpFixed);
  // 10 points at 96 pixels per inch are 10 * 96 / 72 = 13.33, rounded to 13. The minus sign marks
  // a character height.
  EXPECT_EQ(form->TransmitFont().Height, -13);
  EXPECT_EQ(form->TransmitFont(), form->ReceiveFont());
}

TEST_F(Form1FontTest, ApplyThenCancelKeepsTheAppliedFontInBothWindows) {
  ChooseFont([](QDialog& window) {
    TypeSize(window, 14);
    PickColor(window, QStringLiteral("Maroon"));
    ClickButton(window, "applyButton");
    // Typed after Apply and then cancelled, so it must leave no trace: size 20 would give -27,
    // while the applied 14 gives -19.
    TypeSize(window, 20);
    ClickButton(window, "cancelButton");
  });
  EXPECT_EQ(form->ReceiveFont().Height, -19);
  EXPECT_EQ(form->ReceiveFont().Color, RgbColor(128, 0, 0));
  EXPECT_EQ(form->TransmitFont(), form->ReceiveFont());
  ExpectShown(form->ReceiveFont());
}

TEST_F(Form1FontTest, ApplyThenAnotherChoiceThenOkEndsWithTheFinalChoice) {
  ChooseFont([](QDialog& window) {
    TypeSize(window, 14);
    ClickButton(window, "applyButton");
    PickFace(window, QStringLiteral("Liberation Serif"));
    TypeSize(window, 9);
    // OK replaces what Apply set: size 9 gives 9 * 96 / 72 = 12, not the 19 of size 14.
    ClickButton(window, "okButton");
  });
  EXPECT_EQ(form->ReceiveFont().Name(), "Liberation Serif");
  EXPECT_EQ(form->ReceiveFont().Height, -12);
  EXPECT_EQ(form->ReceiveFont().Color, clWindowText);  // no colour picked
  EXPECT_EQ(form->TransmitFont(), form->ReceiveFont());
  ExpectShown(form->ReceiveFont());
  // With SERIVOX_SHOTS set to a folder the window is saved there as form1_font.png to be looked at.
  const QByteArray shots = qgetenv("SERIVOX_SHOTS");
  if (!shots.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(shots));
    EXPECT_TRUE(
        form->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/form1_font.png")));
  }
}

}  // namespace
