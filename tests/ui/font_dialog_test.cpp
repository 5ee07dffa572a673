// The font dialog driven through its widgets: what comes back after OK, Cancel and Apply.
#include "platform/ui/font_dialog.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>
#include <vector>

#include "platform/ui/font_chooser.h"
#include "platform/ui/qt_font.h"
#include "tests/ui/font_dialog_driver.h"

// Failures show the font's properties, not its bytes.
static void PrintTo(const TFont& font, std::ostream* out) {
  *out << "{" << font.Name() << ", Height " << font.Height << ", Style " << font.Style
       << ", Charset " << int{font.Charset} << ", Color " << font.Color << ", Pitch "
       << int{font.Pitch} << "}";
}

namespace {

TFont MakeFont(const std::string& name, int height, TFontStyles style,
               std::uint8_t charset = DEFAULT_CHARSET, TColor color = clWindowText,
               TFontPitch pitch = fpDefault) {
  TFont font;
  font.SetName(name);
  font.Height = height;
  font.Style = style;
  font.Charset = charset;
  font.Color = color;
  font.Pitch = pitch;
  return font;
}

class FontDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InstallFontSubstitutions(); }

  // Shows the dialog with start, lets act work it, and returns whether it ended with OK.
  bool Run(const TFont& start, std::function<void(QDialog&)> act) {
    dialog.Font = start;
    WhenFontDialogShows(std::move(act));
    return dialog.Execute(nullptr);
  }

  FontDialog dialog;
};

const TFont kTrueType = MakeFont("Liberation Sans", -16, fsBold | fsItalic);

TEST_F(FontDialogTest, CancelRightAwayLeavesTheFont) {
  const TFont start = MakeFont("Liberation Serif", -13, fsUnderline, 238, clRed, fpVariable);
  EXPECT_FALSE(Run(start, [](QDialog& window) { ClickButton(window, "cancelButton"); }));
  EXPECT_EQ(dialog.Font, start);
}

struct UntouchedCase {
  const char* label;
  TFont start;
};

class FontDialogUntouchedTest : public FontDialogTest,
                                public ::testing::WithParamInterface<UntouchedCase> {};

// Nothing the user left alone changes: not a substituted face's name, not the name of a face this
// machine lacks, not a pixel height that no whole point size gives, not a system colour, not the
// character set.
TEST_P(FontDialogUntouchedTest, OkGivesBackTheStartingFont) {
  const TFont start = GetParam().start;
  EXPECT_TRUE(Run(start, [](QDialog& window) { ClickButton(window, "okButton"); }));
  EXPECT_EQ(dialog.Font, start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontDialogUntouchedTest,
    ::testing::Values(
        UntouchedCase{"TrueTypeBoldItalic", kTrueType},
        UntouchedCase{"SubstitutedFaceKeepsItsName",
                      MakeFont("MS Sans Serif", -16, fsBold | fsItalic)},
        UntouchedCase{"HeightBetweenWholePoints", MakeFont("Liberation Sans", -14, 0)},
        UntouchedCase{"CellHeight", MakeFont("Liberation Mono", 20, fsBold)},
        UntouchedCase{
            "FixedPitchAndEffects",
            MakeFont("Liberation Mono", -13, fsUnderline | fsStrikeOut, 0, clWindowText, fpFixed)},
        UntouchedCase{"RgbColourAndCharset",
                      MakeFont("Liberation Serif", -19, fsItalic, 238, clTeal)},
        UntouchedCase{"FaceNotInstalledKeepsItsName", MakeFont("Serivox Absent Face", -15, 0, 238)},
        UntouchedCase{"ColourOutsideTheList",
                      MakeFont("Liberation Serif", -11, 0, 0, TColor{0x00123456})}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(FontDialogTest, PickedColourGivesItsRgbValueAndNoPickKeepsTheSystemColour) {
  struct Pick {
    const char* entry;
    TColor expected;
  };
  for (const Pick& pick :
       {Pick{"Black", 0}, Pick{"Red", clRed}, Pick{"Navy", clNavy}, Pick{"White", clWhite}}) {
    EXPECT_TRUE(Run(kTrueType, [&](QDialog& window) {
      PickColor(window, QString::fromLatin1(pick.entry));
      ClickButton(window, "okButton");
    }));
    EXPECT_EQ(dialog.Font.Color, pick.expected) << pick.entry;
  }
  // A change elsewhere is no colour pick.
  EXPECT_TRUE(Run(kTrueType, [](QDialog& window) {
    TypeSize(window, 20);
    ClickButton(window, "okButton");
  }));
  EXPECT_EQ(dialog.Font.Color, clWindowText);
}

TEST_F(FontDialogTest, SizeMapsToCharacterHeightAtTheScreensPixelsPerInch) {
  for (const auto& row :
       std::vector<std::pair<int, int>>{{8, -11}, {9, -12}, {14, -19}, {20, -27}}) {
    const int points = row.first;
    const int height = row.second;
    EXPECT_TRUE(Run(kTrueType, [points](QDialog& window) {
      TypeSize(window, points);
      ClickButton(window, "okButton");
    }));
    EXPECT_EQ(dialog.Font.Height, height) << points << " points";
    EXPECT_EQ(dialog.Font.Style, fsBold | fsItalic);
  }
}

TEST_F(FontDialogTest, NewFaceStyleAndEffectsComeBackWithTheFacesCharsetAndTheOldPitch) {
  const TFont start = MakeFont("Liberation Mono", -13, 0, DEFAULT_CHARSET, clWindowText, fpFixed);
  EXPECT_TRUE(Run(start, [](QDialog& window) {
    PickFace(window, QStringLiteral("Liberation Serif"));
    PickStyle(window, QStringLiteral("Bold"));
    ClickEffect(window, QStringLiteral("Underline"));
    TypeSize(window, 14);
    ClickButton(window, "okButton");
  }));
  EXPECT_EQ(dialog.Font.Name(), "Liberation Serif");
  EXPECT_EQ(dialog.Font.Height, -19);
  EXPECT_EQ(dialog.Font.Style, fsBold | fsUnderline);
  EXPECT_EQ(dialog.Font.Charset, 0);  // a western face: ANSI
  EXPECT_EQ(dialog.Font.Color, clWindowText);
  EXPECT_EQ(dialog.Font.Pitch, fpFixed);
}

TEST_F(FontDialogTest, FaceNamedInOtherCaseKeepsTheCharset) {
  const TFont start = MakeFont("liberation sans", -16, 0, 238);
  EXPECT_TRUE(Run(start, [](QDialog& window) {
    PickFace(window, QStringLiteral("Liberation Sans"));
    ClickButton(window, "okButton");
  }));
  EXPECT_EQ(dialog.Font.Charset, 238);
}

TEST_F(FontDialogTest, PickedScriptGivesItsCharsetAtApplyAndOk) {
  std::vector<TFont> applied;
  dialog.OnApply = [&](QObject*, QWidget*) { applied.push_back(dialog.Font); };
  EXPECT_TRUE(Run(kTrueType, [](QDialog& window) {
    ClickButton(window, "applyButton");
    PickScript(window, QFontDatabase::Cyrillic);
    ClickButton(window, "applyButton");
    ClickButton(window, "okButton");
  }));
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].Charset, DEFAULT_CHARSET);
  EXPECT_EQ(applied[1].Charset, 204);
  EXPECT_EQ(dialog.Font.Charset, 204);
  EXPECT_EQ(dialog.Font.Name(), "Liberation Sans");  // it covers Cyrillic, so it stays chosen
}

TEST_F(FontDialogTest, ApplyHandsOutTheChoiceSoFarAndKeepsTheDialogOpen) {
  struct Call {
    QObject* sender;
    QWidget* window;
    bool windowOpen;
    TFont font;
  };
  std::vector<Call> calls;
  dialog.OnApply = [&](QObject* sender, QWidget* window) {
    calls.push_back({sender, window, window->isVisible(), dialog.Font});
  };
  QWidget* shown = nullptr;
  EXPECT_FALSE(Run(kTrueType, [&](QDialog& window) {
    shown = &window;
    TypeSize(window, 14);
    ClickButton(window, "applyButton");
    PickColor(window, QStringLiteral("Red"));
    PickStyle(window, QStringLiteral("Regular"));
    ClickButton(window, "applyButton");
    ClickButton(window, "cancelButton");
  }));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].sender, &dialog);
  EXPECT_EQ(calls[0].window, shown);
  EXPECT_TRUE(calls[0].windowOpen);
  // The colour shown in the list counts at Apply even though none was picked.
  EXPECT_EQ(calls[0].font,
            MakeFont("Liberation Sans", -19, fsBold | fsItalic, DEFAULT_CHARSET, clBlack));
  EXPECT_EQ(calls[1].font, MakeFont("Liberation Sans", -19, 0, DEFAULT_CHARSET, clRed));
  EXPECT_EQ(dialog.Font, calls[1].font);  // Cancel does not take back what Apply gave
}

class FontDialogUnlistedColourTest : public FontDialogTest,
                                     public ::testing::WithParamInterface<UntouchedCase> {};

// A colour that the list lacks is shown as an entry of its own: Apply keeps it exactly, and a
// colour picked afterwards still replaces it.
TEST_P(FontDialogUnlistedColourTest, ApplyKeepsItAndAPickReplacesIt) {
  const TFont start = GetParam().start;
  std::vector<TColor> applied;
  dialog.OnApply = [&](QObject*, QWidget*) { applied.push_back(dialog.Font.Color); };
  EXPECT_TRUE(Run(start, [](QDialog& window) {
    ClickButton(window, "applyButton");
    PickColor(window, QStringLiteral("Red"));
    ClickButton(window, "applyButton");
    PickColor(window, QStringLiteral("Custom"));
    ClickButton(window, "applyButton");
    ClickButton(window, "okButton");
  }));
  EXPECT_EQ(applied, (std::vector<TColor>{start.Color, clRed, start.Color}));
  EXPECT_EQ(dialog.Font.Color, start.Color);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontDialogUnlistedColourTest,
    ::testing::Values(UntouchedCase{"RgbFromASetupFile",
                                    MakeFont("Liberation Sans", -16, 0, 0, TColor{0x00123456})},
                      UntouchedCase{"SystemColourPaintedUnlike16",
                                    MakeFont("Liberation Sans", -16, 0, 0, clBtnFace)}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(FontDialogTest, OkAfterApplyGivesTheFinalChoice) {
  int applies = 0;
  dialog.OnApply = [&](QObject*, QWidget*) { ++applies; };
  EXPECT_TRUE(Run(kTrueType, [](QDialog& window) {
    TypeSize(window, 10);
    ClickButton(window, "applyButton");
    TypeSize(window, 12);
    ClickButton(window, "okButton");
  }));
  EXPECT_EQ(applies, 1);
  // Back to the starting size and no colour picked: the starting font exactly.
  EXPECT_EQ(dialog.Font, kTrueType);
}

struct FaceCase {
  const char* label;
  FaceFacts facts;
  bool offered;
};

// The chooser offers a face only when it can show it: a face whose style list is empty (which
// some Windows font sets have, and over which Qt's own dialog reads a null pointer) is left out,
// and so are private and unscalable ones.
TEST(FontChooserFaces, OffersOnlyFacesWithStylesThatScale) {
  const FaceCase cases[] = {
      {"PlainFace", {false, true, true}, true},
      {"NoStyles", {false, false, true}, false},
      {"PrivateFamily", {true, true, true}, false},
      {"NotScalable", {false, true, false}, false},
  };
  for (const FaceCase& c : cases) {
    const QString face = QString::fromLatin1(c.label);
    const QStringList offered =
        OfferedFaces({QStringLiteral("Before"), face, QStringLiteral("After")},
                     [&](const QString& name) { return name == face ? c.facts : FaceFacts{}; });
    const std::string expected =
        c.offered ? "Before," + std::string(c.label) + ",After" : std::string("Before,After");
    EXPECT_EQ(offered.join(QLatin1Char(',')).toStdString(), expected) << c.label;
  }
}

// Enter and Escape in the chooser's lists and fields end the dialog.
TEST_F(FontDialogTest, EnterMeansOkAndEscapeMeansCancelInsideTheChooser) {
  const auto pressIn = [](Qt::Key key, bool sizeField) {
    return [key, sizeField](QDialog& window) {
      QWidget* chooser = Chooser(window);
      ASSERT_NE(chooser, nullptr);
      QWidget* target = nullptr;
      for (QLineEdit* edit : chooser->findChildren<QLineEdit*>()) {
        if (sizeField && edit->validator() != nullptr) target = edit;
      }
      if (!sizeField) target = chooser->findChildren<QListView*>().value(0);
      ASSERT_NE(target, nullptr);
      TypeSize(window, 14);
      QTest::keyClick(target, key);
    };
  };
  EXPECT_TRUE(Run(kTrueType, pressIn(Qt::Key_Return, false)));
  EXPECT_EQ(dialog.Font.Height, -19);
  EXPECT_TRUE(Run(kTrueType, pressIn(Qt::Key_Return, true)));
  EXPECT_EQ(dialog.Font.Height, -19);
  dialog.Font = kTrueType;
  EXPECT_FALSE(Run(kTrueType, pressIn(Qt::Key_Escape, false)));
  EXPECT_FALSE(Run(kTrueType, pressIn(Qt::Key_Escape, true)));
  EXPECT_EQ(dialog.Font, kTrueType);
}

// The buttons sit at the bottom right, under the labelled colour list. With SERIVOX_SHOTS set to a
// folder the dialog is saved there as font_dialog.png to be looked at.
TEST_F(FontDialogTest, LaidOutWithButtonsBottomRight) {
  EXPECT_FALSE(Run(MakeFont("MS Sans Serif", -16, fsBold | fsItalic), [](QDialog& window) {
    auto* chooser = Chooser(window);
    auto* colors = window.findChild<QComboBox*>(QStringLiteral("colorList"));
    auto* ok = window.findChild<QPushButton*>(QStringLiteral("okButton"));
    auto* cancel = window.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* apply = window.findChild<QPushButton*>(QStringLiteral("applyButton"));
    if (chooser == nullptr || colors == nullptr || ok == nullptr || cancel == nullptr ||
        apply == nullptr) {
      ADD_FAILURE() << "a widget is missing";
      window.reject();
      return;
    }
    EXPECT_EQ(window.windowTitle(), "Font");
    EXPECT_TRUE(chooser->isVisible());
    auto* label = qobject_cast<QLabel*>(
        colors->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).value(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().remove(QLatin1Char('&')), "Color:");
    EXPECT_EQ(label->buddy(), colors);
    EXPECT_EQ(colors->currentText(), "Black");  // clWindowText as the palette shows it
    EXPECT_GT(colors->geometry().top(), chooser->geometry().bottom());
    EXPECT_GT(ok->geometry().top(), colors->geometry().bottom());
    EXPECT_LT(ok->geometry().right(), cancel->geometry().left());
    EXPECT_LT(cancel->geometry().right(), apply->geometry().left());
    EXPECT_GT(apply->geometry().right(), window.width() - 30);
    EXPECT_GT(ok->geometry().bottom(), window.height() - 30);
    const QByteArray shots = qgetenv("SERIVOX_SHOTS");
    if (!shots.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(shots));
      EXPECT_TRUE(
          window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/font_dialog.png")));
    }
    ClickButton(window, "cancelButton");
  }));
}

}  // namespace
