// The help window driven through its menu: the five states, placement inside the client area, the
// way back to the main window, the usage text and the drawings at their natural size.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "help/u_help.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/svg_picture.h"

namespace {

// The states of the help window. None is the intro shown before the first choice. No menu item
// leads back to it, so it serves as a starting point and not as a target.
enum class Choice { None, Drawing1, Drawing2, Drawing3, Usage };

// The results become parts of test names, so they must differ from each other and consist of
// letters and digits.
const char* ChoiceName(Choice choice) {
  switch (choice) {
    case Choice::None: return "Intro";
    case Choice::Drawing1: return "Szintvizsgalo";
    case Choice::Drawing2: return "Illeszto1";
    case Choice::Drawing3: return "Illeszto2";
    case Choice::Usage: return "Help";
  }
  return "?";
}

// Runs the help window against a plain QMainWindow, which is enough because the help window only
// has to hide and show it. The helpers trigger the real menu actions and compare the visible
// controls and their geometry with what the choice calls for.
class HelpWindowTest : public ::testing::Test {
protected:
  // Runs once before the first test of a suite, so the fonts are settled before any form is built
  // and its labels are measured.
  static void SetUpTestSuite() { InstallFontSubstitutions(); }

  void SetUp() override {
    mainWindow = std::make_unique<QMainWindow>();
    form = std::make_unique<TForm2>();
    form->SetMainWindow(mainWindow.get());
  }

  // What the main window's "Help" item does.
  void ComeFromMainWindow() {
    mainWindow->hide();
    form->show();
    Settle();
  }

  // Lets the window system apply states and sizes, and the scroll area follow them.
  static void Settle() {
    // Handling one event can post further ones, for example a resize that makes the scroll area
    // lay itself out again, so several rounds are run. processEvents does not wait for events that
    // have yet to arrive.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Triggers the menu item and lets the layout settle. None triggers nothing and so leaves the
  // window as it is.
  void Choose(Choice choice) {
    switch (choice) {
      case Choice::None: return;
      case Choice::Drawing1: form->Szintvizsgl1->trigger(); break;
      case Choice::Drawing2: form->Illeszt11->trigger(); break;
      case Choice::Drawing3: form->Illeszt21->trigger(); break;
      case Choice::Usage: form->Help1->trigger(); break;
    }
    Settle();
  }

  struct Control {
    const char* name;
    QWidget* widget;
  };
  // The order matters: VisibleControls reports names in this order and the tests compare them as
  // lists, so ExpectedVisible has to name its controls in the same order.
  std::vector<Control> Controls() const {
    return {{"StaticText1", form->StaticText1}, {"StaticText2", form->StaticText2},
            {"StaticText3", form->StaticText3}, {"Panel1", form->Panel1},
            {"Image1", form->Image1},           {"StaticText4", form->StaticText4},
            {"Panel2", form->Panel2},           {"Image2", form->Image2},
            {"StaticText5", form->StaticText5}, {"Panel3", form->Panel3},
            {"Image3", form->Image3},           {"StaticText6", form->StaticText6},
            {"RichEdit1", form->RichEdit1}};
  }

  std::vector<std::string> VisibleControls() const {
    std::vector<std::string> names;
    for (const Control& control : Controls())
      if (control.widget->isVisibleTo(form.get())) names.emplace_back(control.name);
    return names;
  }

  static std::vector<std::string> ExpectedVisible(Choice choice) {
    switch (choice) {
      case Choice::None: return {"StaticText1", "StaticText2", "StaticText3"};
      case Choice::Drawing1: return {"Panel1", "Image1", "StaticText4"};
      case Choice::Drawing2: return {"Panel2", "Image2", "StaticText5"};
      case Choice::Drawing3: return {"Panel3", "Image3", "StaticText6"};
      case Choice::Usage: return {"RichEdit1"};
    }
    return {};
  }

  // Panel and picture as placed for a drawing, given the client area at the time of the choice.
  void ExpectDrawingPlaced(Choice choice, QSize client) const {
    QFrame* panel = choice == Choice::Drawing1   ? form->Panel1
                    : choice == Choice::Drawing2 ? form->Panel2
                                                 : form->Panel3;
    SvgPicture* picture = choice == Choice::Drawing1   ? form->Image1
                          : choice == Choice::Drawing2 ? form->Image2
                                                       : form->Image3;
    const int pictureLeft = choice == Choice::Drawing3 ? 20 : 8;
    const int pictureTop = choice == Choice::Drawing1 ? 10 : choice == Choice::Drawing2 ? 0 : 30;
    // a picture smaller than its drawing grows to it, and the panel to hold the drawing
    const QSize natural = picture->NaturalSize();
    // The picture is ten pixels lower than the client area unless the drawing needs more. For a
    // drawing 422 high, a client height of 400 gives 422, and one of 700 gives 690.
    const int height = std::max(client.height() - 10, natural.height());
    // How far down the drawing starts inside its picture. With a height of 690 and a drawing of
    // 422 it is (690 - 422) / 2 = 134. A drawing that is not centred starts at 0.
    const int shift = picture->Centered() ? (height - natural.height()) / 2 : 0;
    // a drawing that would start under its panel's title starts just below it instead
    const QLabel* title = TitleOf(choice);
    const int titleBottom = title->geometry().bottom() + 1;
    // Suppose the title ends at 24 and the picture's usual top is 10. With a shift of 134 the
    // drawing starts at 144, clear of the title, and the top stays 10. With a shift of 10 it would
    // start at 20, so the top becomes 24 + 2 - 10 = 16 and the drawing starts at 26.
    const int top = pictureTop + shift > titleBottom ? pictureTop : titleBottom + 2 - shift;
    EXPECT_EQ(picture->geometry(),
              QRect(pictureLeft, top, std::max(client.width(), natural.width()), height));
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    // At least the client size, not exactly, because the panel grows further when the drawing does
    // not fit.
    EXPECT_GE(panel->width(), client.width());
    EXPECT_GE(panel->height(), client.height());
    EXPECT_EQ(picture->Centered(), choice != Choice::Drawing3);
    ExpectWholeDrawingWithinReach(picture);
  }

  QLabel* TitleOf(Choice choice) const {
    return choice == Choice::Drawing1   ? form->StaticText4
           : choice == Choice::Drawing2 ? form->StaticText5
                                        : form->StaticText6;
  }

  // Every part of the drawing lies inside its picture, its panel and the scrolled client widget,
  // and none of it under the panel's title.
  void ExpectWholeDrawingWithinReach(const SvgPicture* picture) const {
    const QSize natural = picture->NaturalSize();
    // The corner of the drawing within its picture: the top left, or half of the spare room in
    // each direction when centred.
    QPoint corner(0, 0);
    if (picture->Centered())
      corner = QPoint((picture->width() - natural.width()) / 2,
                      (picture->height() - natural.height()) / 2);
    const QRect inPicture(corner, natural);
    EXPECT_TRUE(picture->rect().contains(inPicture));
    const QWidget* panel = picture->parentWidget();
    EXPECT_TRUE(panel->rect().contains(inPicture.translated(picture->pos())));
    for (const QLabel* title : {form->StaticText4, form->StaticText5, form->StaticText6}) {
      // A title can only cover a drawing in its own panel. The other titles have different
      // parents, and their geometry is in other coordinates.
      if (title->parentWidget() == panel) {
        EXPECT_FALSE(title->geometry().intersects(inPicture.translated(picture->pos())));
      }
    }
    // Mapped into the client widget, whose area is what scrolling can reach. A part outside it
    // could never be brought into view.
    const QRect inClient = inPicture.translated(picture->mapTo(form->ClientWidget(), QPoint(0, 0)));
    EXPECT_TRUE(form->ClientWidget()->rect().contains(inClient))
        << inClient.right() << "," << inClient.bottom();
  }

  void ExpectUsagePlaced(QSize client) const {
    // Margins of 20 at the sides and 5 above and below: a client area of 600 by 400 gives a text
    // of 560 by 390.
    EXPECT_EQ(form->RichEdit1->geometry(), QRect(20, 5, client.width() - 40, client.height() - 10));
  }

  // Declared before the form and therefore destroyed after it, so the form's pointer to the main
  // window stays valid for as long as the form lives.
  std::unique_ptr<QMainWindow> mainWindow;
  std::unique_ptr<TForm2> form;
};

TEST_F(HelpWindowTest, MenuBarActsDirectlyForExitAndHelpAndDropsDownTheDrawings) {
  QStringList bar;
  for (QAction* action : form->MainMenu1->actions()) bar << action->text();
  EXPECT_EQ(bar, QStringList({"Kilépés", "Rajzok", "Help"}));
  // An entry without a submenu acts as soon as it is clicked, while one with a menu would only
  // open it.
  EXPECT_EQ(form->Exit1->menu(), nullptr);
  EXPECT_EQ(form->Help1->menu(), nullptr);
  QStringList drawings;
  for (QAction* action : form->Rajzok1->actions()) drawings << action->text();
  EXPECT_EQ(drawings, QStringList({"Szintvizsgáló", "Illesztő -1", "Illesztő -2"}));
  EXPECT_EQ(form->windowTitle(), "HELP");
}

TEST_F(HelpWindowTest, FirstShowingIsMaximizedWithTheIntroLinesOnly) {
  ComeFromMainWindow();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(mainWindow->isVisible());
  EXPECT_TRUE(form->isMaximized());
  EXPECT_EQ(VisibleControls(), ExpectedVisible(Choice::None));
  EXPECT_EQ(form->StaticText1->text(),
            "A program használatához valamilyen RS232C illesztő használata szükséges, amennyiben  "
            "TTL jelszintű");
  EXPECT_EQ(form->StaticText3->text(),
            "A  RAJZOK menüpont 3 rajza ad egy kis segítséget az illesztő elkészítéséhez:");
  // nothing overhangs the client area, so there is nothing to scroll
  EXPECT_EQ(form->ClientWidget()->width(), form->ClientSize().width());
}

struct Transition {
  Choice from;
  Choice to;
};

// Goes from each state to each choice, to show that the controls of the state before are hidden
// and that the result does not depend on it.
class HelpStateTest : public HelpWindowTest, public ::testing::WithParamInterface<Transition> {};

TEST_P(HelpStateTest, ItemShowsItsControlsOnlyAndPlacesThemInTheClientArea) {
  const Transition& row = GetParam();
  ComeFromMainWindow();
  Choose(row.from);
  Choose(row.to);
  EXPECT_EQ(VisibleControls(), ExpectedVisible(row.to));
  if (row.to == Choice::Usage)
    ExpectUsagePlaced(form->ClientSize());
  else
    ExpectDrawingPlaced(row.to, form->ClientSize());
}

// Five starting states times four choices make 20 rows. They include choosing the same item twice,
// which must give the same result as choosing it once. None is left out as a target because no
// item leads to it.
std::vector<Transition> AllTransitions() {
  std::vector<Transition> rows;
  for (Choice from :
       {Choice::None, Choice::Drawing1, Choice::Drawing2, Choice::Drawing3, Choice::Usage})
    for (Choice to : {Choice::Drawing1, Choice::Drawing2, Choice::Drawing3, Choice::Usage})
      rows.push_back({from, to});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(FromEveryState, HelpStateTest, ::testing::ValuesIn(AllTransitions()),
                         [](const ::testing::TestParamInfo<Transition>& row) {
                           return std::string(ChoiceName(row.param.from)) + "_then_" +
                                  ChoiceName(row.param.to);
                         });

// A restored window away from the screen's corner still places everything at the client area's
// corner, and only a choice places anything: resizing leaves the controls where they are.
TEST_F(HelpWindowTest, RestoredWindowPlacesAtTheClientCornerAndOnlyOnAChoice) {
  // Asked for before the first showing, which would otherwise open the window maximized and leave
  // no room for the move and the sizes below.
  form->setWindowState(Qt::WindowNoState);
  ComeFromMainWindow();
  form->move(251, 94);
  form->resize(604, 448);
  Settle();
  const QSize client = form->ClientSize();
  // Makes sure the window really took the small size. Otherwise the later resize to 900 might
  // change nothing and the checks after it would prove nothing.
  ASSERT_LT(client.width(), 700);

  Choose(Choice::Drawing3);
  ExpectDrawingPlaced(Choice::Drawing3, client);

  form->resize(900, 600);
  Settle();
  // Compared with the old client size on purpose: the window has grown, but nothing was chosen
  // since.
  ExpectDrawingPlaced(Choice::Drawing3, client);

  Choose(Choice::Usage);
  ExpectUsagePlaced(form->ClientSize());
  // Shows that the usage text was placed for the new size. With equal sizes the check above could
  // not tell the two apart.
  EXPECT_NE(form->ClientSize(), client);

  form->resize(604, 448);
  Settle();
  // the usage text now reaches past the right edge: the window scrolls to it
  EXPECT_GT(form->ClientWidget()->width(), form->ClientSize().width());
  // The client widget is just wide enough for the text. QRect::right() is the last column inside,
  // so the width is one more.
  EXPECT_EQ(form->ClientWidget()->width(), form->RichEdit1->geometry().right() + 1);
}

TEST_F(HelpWindowTest, LeavingWithKilepesAndComingBackKeepsStateAndWindowState) {
  ComeFromMainWindow();
  Choose(Choice::Drawing2);
  // Remembered before leaving, to show that hiding and showing the window does not place the panel
  // anew.
  const QRect panel = form->Panel2->geometry();

  form->Exit1->trigger();
  Settle();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(mainWindow->isVisible());

  ComeFromMainWindow();
  EXPECT_TRUE(form->isMaximized());
  EXPECT_EQ(VisibleControls(), ExpectedVisible(Choice::Drawing2));
  EXPECT_EQ(form->Panel2->geometry(), panel);

  // a restored window stays restored across a leave and a return, and never shows the intro again
  form->setWindowState(Qt::WindowNoState);
  Choose(Choice::Usage);
  form->Exit1->trigger();
  ComeFromMainWindow();
  EXPECT_FALSE(form->isMaximized());
  EXPECT_EQ(VisibleControls(), ExpectedVisible(Choice::Usage));
}

TEST_F(HelpWindowTest, CloseButtonHidesTheWindowAndBringsTheMainWindowBack) {
  ComeFromMainWindow();
  Choose(Choice::Drawing1);
  QPointer<TForm2> alive(form.get());

  // close() returns false when the window refuses the close event. It is hidden instead of closed,
  // and so it can come back later with its state kept.
  EXPECT_FALSE(form->close());
  Settle();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(mainWindow->isVisible());
  // QPointer turns null when its object is deleted. The window has to survive, since the fixture
  // owns it and uses it again below.
  ASSERT_FALSE(alive.isNull());

  ComeFromMainWindow();
  EXPECT_EQ(VisibleControls(), ExpectedVisible(Choice::Drawing1));
}

TEST_F(HelpWindowTest, UsageTextHasAllItsLinesUncutAndReadOnly) {
  QPlainTextEdit* text = form->RichEdit1;
  const QTextDocument* document = text->document();
  // Each line of the text is one block, so this count notices a line that was lost, split or
  // joined.
  ASSERT_EQ(document->blockCount(), 42);
  EXPECT_EQ(document->firstBlock().text(), QString(30, u' ') + "A Serivox használata");
  EXPECT_EQ(document->lastBlock().text(), " ");
  for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
    EXPECT_LE(block.text().size(), 88)
        << block.blockNumber() + 1 << ": " << block.text().toStdString();
  const QString plain = text->toPlainText();
  EXPECT_TRUE(plain.contains("\"ABC (198)\""));
  EXPECT_TRUE(plain.contains("\"65,66,67,32,198.\""));
  EXPECT_TRUE(plain.contains("@example.org"));

  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(text->focusPolicy(), Qt::ClickFocus);  // no tab stop
  // Typing into the read-only text must change nothing. The keys go straight to the widget, so it
  // needs no focus here.
  QTest::keyClicks(text, "xyz");
  EXPECT_EQ(text->toPlainText(), plain);
}

// Shown, the usage text takes the keyboard focus: the keys scroll it, and select and copy from it.
TEST_F(HelpWindowTest, UsageTextTakesTheFocusForScrollingAndCopying) {
  ComeFromMainWindow();
  // A widget has the focus only while its window is the active one, so the window is activated and
  // waited for before the item is chosen.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Choose(Choice::Usage);
  QPlainTextEdit* text = form->RichEdit1;
  EXPECT_TRUE(text->hasFocus());
  QTest::keyClick(text, Qt::Key_PageDown);
  // A value above 0 shows that the key reached the text and that the text is longer than the view.
  EXPECT_GT(text->verticalScrollBar()->value(), 0);
  QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), text->toPlainText());
}

// The restored window takes the laid-out bounds, frame included; in it, every drawing can be
// scrolled to in whole.
TEST_F(HelpWindowTest, RestoredWindowHasItsLaidOutBoundsAndReachesEveryDrawing) {
  ComeFromMainWindow();
  // The first showing was maximized, so this is the first time the window takes its normal bounds.
  // These must be the laid-out ones and not a size derived from the screen.
  form->showNormal();
  Settle();
  EXPECT_EQ(form->frameGeometry(), QRect(251, 94, 604, 448));
  for (Choice choice : {Choice::Drawing1, Choice::Drawing2, Choice::Drawing3}) {
    Choose(choice);
    // Adds the drawing's name to failures reported inside the helper, whose own lines are the same
    // for all three.
    SCOPED_TRACE(ChoiceName(choice));
    ExpectDrawingPlaced(choice, form->ClientSize());
  }
}

// The real main window: its "Help" swaps the windows, and "Kilépés" swaps them back.
TEST(HelpWindowWithMainWindowTest, HelpAndKilepesSwapTheTwoWindows) {
  InstallFontSubstitutions();
  // Each window is given a pointer to the other. Both are owned here, outside the fixture, so that
  // they live through all the swaps below.
  auto main = std::make_unique<TForm1>();
  auto help = std::make_unique<TForm2>();
  help->SetMainWindow(main.get());
  main->SetHelpWindow(help.get());
  main->show();
  QApplication::processEvents();

  main->Help1->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(main->isVisible());
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->isMaximized());

  help->Exit1->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(help->isVisible());

  main->Help1->trigger();
  // The window's own close takes the same way back as the menu item. Visibility changes at once,
  // so the checks need no event round.
  help->close();
  EXPECT_TRUE(main->isVisible());
  EXPECT_FALSE(help->isVisible());
}

// One drawing at one resolution: the size in inches its file must state, and the whole pixels that
// size must give.
struct DrawingCase {
  const char* label;
  const char* resource;
  QSizeF inches;
  double dpi;
  QSize pixels;
};

class DrawingSizeTest : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(DrawingSizeTest, NaturalSizeIsInchesTimesPixelsPerInch) {
  const DrawingCase& row = GetParam();
  QFile file(row.resource);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Read from the resource itself, so the test covers both the size written in the file and its
  // conversion. A drawing saved with another size needs new constants below.
  const SvgInches read = ReadSvgInches(file.readAll());
  ASSERT_TRUE(read.valid);
  EXPECT_DOUBLE_EQ(read.inches.width(), row.inches.width());
  EXPECT_DOUBLE_EQ(read.inches.height(), row.inches.height());
  EXPECT_EQ(NaturalPixelSize(read.inches, row.dpi, row.dpi), row.pixels);
}

// Works out the expected pixels apart from the code under test, rounding each side to the nearest
// whole number: 7.754 inches at 120 are 930.48, so 930.
QSize At(QSizeF inches, double dpi) {
  return {static_cast<int>(std::lround(inches.width() * dpi)),
          static_cast<int>(std::lround(inches.height() * dpi))};
}

const QSizeF kDrawing1(7.754, 4.393);
const QSizeF kDrawing2(6.983, 5.076);
const QSizeF kDrawing3(7.817, 4.754);

// The rows for 96 have their pixels written out: 7.754 * 96 = 744.38 gives 744, and 4.393 * 96 =
// 421.73 gives 422. They hold even if At and the tested code shared a mistake. The rows for 120
// use At.
INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawingSizeTest,
    ::testing::Values(
        DrawingCase{"Drawing1At96", ":/drawing1.svg", kDrawing1, 96, {744, 422}},
        DrawingCase{"Drawing2At96", ":/drawing2.svg", kDrawing2, 96, {670, 487}},
        DrawingCase{"Drawing3At96", ":/drawing3.svg", kDrawing3, 96, {750, 456}},
        DrawingCase{"Drawing1At120", ":/drawing1.svg", kDrawing1, 120, At(kDrawing1, 120)},
        DrawingCase{"Drawing2At120", ":/drawing2.svg", kDrawing2, 120, At(kDrawing2, 120)},
        DrawingCase{"Drawing3At120", ":/drawing3.svg", kDrawing3, 120, At(kDrawing3, 120)}),
    [](const ::testing::TestParamInfo<DrawingCase>& row) { return std::string(row.param.label); });

// The rectangle the drawing covers in a picture larger than the drawing: everything that is not the
// picture's own background.
QRect PaintedArea(SvgPicture& picture) {
  QPalette palette = picture.palette();
  palette.setColor(QPalette::Window, Qt::magenta);
  picture.setPalette(palette);
  picture.setAutoFillBackground(true);
  // Without an alpha channel each pixel reads as opaque, so it can be compared directly with the
  // opaque colour.
  const QImage image = picture.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect area;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != QColor(Qt::magenta).rgb()) area |= QRect(x, y, 1, 1);
  return area;
}

TEST(SvgPictureTest, PaintsAtNaturalSizeCentredOrAtTheCornerNeverStretched) {
  for (const bool centered : {true, false}) {
    SvgPicture picture;
    ASSERT_TRUE(picture.LoadFile(":/drawing3.svg"));
    picture.SetCentered(centered);
    // Uses the widget's own resolution instead of a fixed 96, so the test holds on screens with
    // another one.
    const QSize natural = NaturalPixelSize(kDrawing3, picture.logicalDpiX(), picture.logicalDpiY());
    ASSERT_EQ(picture.NaturalSize(), natural);
    // The spare 120 by 60 pixels show where the drawing goes: centred it starts at half of them,
    // (60, 30), otherwise at (0, 0). A stretched drawing would cover them and fail the comparison.
    picture.resize(natural + QSize(120, 60));
    const QPoint corner = centered ? QPoint(60, 30) : QPoint(0, 0);
    EXPECT_EQ(PaintedArea(picture), QRect(corner, natural)) << (centered ? "centred" : "top-left");
  }
}

TEST(SvgPictureTest, ReadsPhysicalSizesAndRefusesOthers) {
  struct Row {
    const char* label;
    const char* width;
    const char* height;
    bool valid;
    QSizeF inches;
  };
  // An inch is 25.4 millimetres, 72 points or 96 CSS pixels, so 192 gives 2 inches and 48px gives
  // 0.5. A percentage depends on its surroundings and states no physical size, and zero leaves
  // nothing to draw.
  const Row rows[] = {
      {"inches", "7.754in", "4.393in", true, {7.754, 4.393}},
      {"millimetres and points", "25.4mm", "72pt", true, {1.0, 1.0}},
      {"bare numbers are CSS pixels", "192", "48px", true, {2.0, 0.5}},
      {"percent is no size", "100%", "100%", false, {}},
      {"zero is no size", "0in", "1in", false, {}},
  };
  for (const Row& row : rows) {
    // The XML declaration and the comment stand before the root element, so the reader has to get
    // past them to find the size.
    const QByteArray svg = QByteArray(
                               "<?xml version=\"1.0\"?><!-- drawing --><svg "
                               "xmlns=\"http://www.w3.org/2000/svg\" width=\"") +
                           row.width + "\" height=\"" + row.height + "\"/>";
    const SvgInches read = ReadSvgInches(svg);
    EXPECT_EQ(read.valid, row.valid) << row.label;
    // For a refused size only the valid flag counts, and the inches are not looked at.
    if (row.valid) {
      // The conversion from other units may leave a rounding error, so a tiny difference is
      // allowed.
      EXPECT_NEAR(read.inches.width(), row.inches.width(), 1e-9) << row.label;
      EXPECT_NEAR(read.inches.height(), row.inches.height(), 1e-9) << row.label;
    }
  }
  // A size in inches is not enough if the root is not svg. Nor is an svg with only a viewBox,
  // which gives the drawing's own coordinates but no physical size.
  EXPECT_FALSE(ReadSvgInches("<html width=\"1in\" height=\"1in\"/>").valid);
  EXPECT_FALSE(ReadSvgInches("<svg viewBox=\"0 0 10 10\"/>").valid);
}

}  // namespace
