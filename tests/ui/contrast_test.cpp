// Every text of both windows against what it is drawn on, under the light palette and a dark one:
// under the light palette the designed colours stay exactly; under the dark one all text reads.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form1.h"
#include "help/u_help.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "tests/tools/form_fixture.h"

namespace {

// Fusion's colours for a dark desktop, as a theme tool sets them.
QPalette DarkPalette() {
  QPalette dark;
  const QColor window(53, 53, 53);
  const QColor base(42, 42, 42);
  const QColor text(220, 220, 220);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  dark.setColor(QPalette::Light, QColor(75, 75, 75));
  dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
  dark.setColor(QPalette::Mid, QColor(40, 40, 40));
  dark.setColor(QPalette::Dark, QColor(35, 35, 35));
  dark.setColor(QPalette::Shadow, QColor(20, 20, 20));
  return dark;
}

constexpr double kMostShownContrast = 21;

struct Shown {
  std::string what;
  QColor text;
  QColor background;
};

// The text of every label, button, list and field as its palette draws it.
void AddWidgets(QWidget* window, std::vector<Shown>& shown) {
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty())
      shown.push_back({label->text().toStdString(), label->palette().color(QPalette::WindowText),
                       label->palette().color(QPalette::Window)});
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    const bool push = qobject_cast<QPushButton*>(button) != nullptr;
    shown.push_back({button->text().toStdString(),
                     button->palette().color(push ? QPalette::ButtonText : QPalette::WindowText),
                     button->palette().color(push ? QPalette::Button : QPalette::Window)});
  }
  for (QComboBox* list : window->findChildren<QComboBox*>())
    shown.push_back({"list " + list->currentText().toStdString(),
                     list->palette().color(QPalette::ButtonText),
                     list->palette().color(QPalette::Button)});
  for (QLineEdit* field : window->findChildren<QLineEdit*>())
    shown.push_back({"field " + field->text().toStdString(), field->palette().color(QPalette::Text),
                     field->palette().color(QPalette::Base)});
  for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>())
    shown.push_back({"text window", edit->palette().color(QPalette::Text),
                     edit->palette().color(QPalette::Base)});
}

// A switch panel in one of its states, as it paints.
void AddPanel(SwitchPanel* panel, const std::string& caption, TColor color,
              std::vector<Shown>& shown) {
  panel->SetCaption(caption);
  panel->SetColor(color);
  shown.push_back({caption, panel->ShownTextColor(), ToQColor(color)});
}

struct PaletteCase {
  const char* name;
  bool dark;
};

class ContrastTest : public FormFixture, public ::testing::WithParamInterface<PaletteCase> {
protected:
  void SetUp() override {
    light = QApplication::palette();
    if (GetParam().dark) QApplication::setPalette(DarkPalette());
    FormFixture::SetUp();
    help = std::make_unique<TForm2>();
  }
  void TearDown() override {
    help.reset();
    FormFixture::TearDown();
    QApplication::setPalette(light);
  }

  QPalette light;
  std::unique_ptr<TForm2> help;
};

TEST_P(ContrastTest, EveryTextReadsAndTheLightPaletteKeepsTheDesignedColours) {
  std::vector<Shown> shown;
  AddWidgets(form.get(), shown);
  AddWidgets(help.get(), shown);
  shown.push_back({"receive window", form->RichEdit1->TextColor(),
                   form->RichEdit1->viewport()->palette().color(QPalette::Base)});
  // each switch and the busy indicator in every colour it takes
  AddPanel(form->Panel2, "DISCONNECTED", clNavy, shown);
  AddPanel(form->Panel2, "CONNECTED", clNavy, shown);
  AddPanel(form->Panel4, "Normal", clNavy, shown);
  AddPanel(form->Panel5, "Inverz", clNavy, shown);
  for (SwitchPanel* line : {form->Panel6, form->Panel7}) {
    AddPanel(line, "-U", clActiveCaption, shown);
    AddPanel(line, "+U", clRed, shown);
    AddPanel(line, "-U", clNavy, shown);
  }
  AddPanel(form->Panel9, "Off", clTeal, shown);
  AddPanel(form->Panel9, "On", clRed, shown);

  const bool dark = GetParam().dark;
  ASSERT_EQ(IsDarkPalette(QApplication::palette()), dark);
  for (const Shown& item : shown) {
    const double ratio = ContrastRatio(item.text, item.background);
    std::printf("  %-40s %s on %s  %.2f:1\n", item.what.c_str(),
                item.text.name().toLatin1().constData(),
                item.background.name().toLatin1().constData(), ratio);
    if (dark) {
      EXPECT_GE(ratio, kReadableContrast) << item.what;
    }
  }
  if (!dark) {
    // exactly the designed colours
    EXPECT_EQ(form->Label3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(form->BitBtn2->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    for (SwitchPanel* panel :
         {form->Panel2, form->Panel4, form->Panel5, form->Panel6, form->Panel7, form->Panel9})
      EXPECT_EQ(panel->ShownTextColor(), ToQColor(panel->FontColor()));
  }
}

// What a text is drawn in and the least contrast it has with a pixel of what is drawn behind it,
// both read from the widget as the style renders it: the pixels that change when the text goes
// are the text (its commonest colour is the glyphs' own), those that stay within the text's box
// are what it is drawn on.
struct Rendered {
  QColor text;
  double leastContrast = 0;
};
Rendered MeasureRendered(QWidget* widget, const std::function<void(bool shown)>& showText) {
  showText(true);
  const QImage with = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  showText(false);
  const QImage without = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  showText(true);
  std::map<QRgb, int> textPixels;
  QRect box;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) {
        ++textPixels[with.pixel(x, y)];
        box |= QRect(x, y, 1, 1);
      }
  Rendered rendered;
  if (textPixels.empty()) return rendered;
  rendered.text = QColor(
      std::max_element(textPixels.begin(), textPixels.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first);
  rendered.leastContrast = kMostShownContrast;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (with.pixel(x, y) == without.pixel(x, y))
        rendered.leastContrast = std::min(
            rendered.leastContrast, ContrastRatio(rendered.text, QColor(without.pixel(x, y))));
  return rendered;
}

using RenderedContrastTest = ContrastTest;

// The buttons and lists, whose faces the style shades: the text reads on every pixel of the face
// behind it, at rest and pressed.
TEST_P(RenderedContrastTest, TextReadsOnTheFaceTheStylePaints) {
  std::printf("  style %s\n", QApplication::style()->name().toLatin1().constData());
  form->show();
  std::vector<std::pair<std::string, Rendered>> measured;
  for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(help.get())}) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      const QString text = button->text();
      for (const bool down : {false, true}) {
        button->setDown(down);
        measured.emplace_back(text.toStdString() + (down ? " pressed" : ""),
                              MeasureRendered(button, [&](bool shown) {
                                button->setText(shown ? text : QString());
                              }));
      }
      button->setDown(false);
    }
    for (QComboBox* list : window->findChildren<QComboBox*>()) {
      const int index = list->currentIndex();
      measured.emplace_back(
          "list " + list->currentText().toStdString(),
          MeasureRendered(list, [&](bool shown) { list->setCurrentIndex(shown ? index : -1); }));
    }
  }
  ASSERT_FALSE(measured.empty());
  for (const auto& [what, rendered] : measured) {
    std::printf("  %-40s %s  %.2f:1\n", what.c_str(), rendered.text.name().toLatin1().constData(),
                rendered.leastContrast);
    EXPECT_GE(rendered.leastContrast, kReadableContrast) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, RenderedContrastTest,
                         ::testing::Values(PaletteCase{"Dark", true}),
                         [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Palettes, ContrastTest,
                         ::testing::Values(PaletteCase{"Light", false}, PaletteCase{"Dark", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
