// The receive window: layout of appended bytes, line breaks, word wrap, following the end,
// selection, copy and keyboard scrolling, driven through the real widget.
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/receive_view.h"
#include "tests/tools/wait_until.h"

namespace {

QFont MonoFont(int pixels = 12) {
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixels);
  return font;
}

std::vector<std::string> Rows(const ReceiveView& view) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < view.VisualRowCount(); ++i) rows.push_back(view.VisualRow(i));
  return rows;
}

// Bytes with many line breaks (CR LF pairs among them), blanks, control bytes and long words.
std::string MixedBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::string pool = "abcdefghij      \r\n\r\n\t\x01\x7f\xe9\xff";
  std::string bytes;
  while (bytes.size() < size) {
    if (random() % 50 == 0) bytes.append(200 + random() % 300, 'w');  // wider than any row
    bytes.push_back(pool[random() % pool.size()]);
  }
  return bytes;
}

void AppendInPieces(ReceiveView& view, const std::string& bytes, unsigned seed) {
  std::mt19937 random(seed);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + random() % 64, bytes.size() - pos);
    view.Append(std::string_view(bytes).substr(pos, piece));
    pos += piece;
  }
}

class ReceiveViewTest : public ::testing::Test {
protected:
  void SetUp() override { Prepare(view, MonoFont()); }

  static void Prepare(ReceiveView& target, const QFont& font) {
    target.SetTextFont(font);
    target.resize(300, 200);
    target.show();
  }

  // Sizes the view so that exactly `columns` characters of the fixed-pitch font fit in a row.
  void SetColumns(std::size_t columns) {
    for (int width = 40; width < 600; ++width) {
      view.resize(width, 200);
      view.SetText(std::string(3 * columns, 'x'));
      if (view.VisualRow(0).size() == columns) {
        view.Clear();
        return;
      }
    }
    FAIL() << "no width gives " << columns << " columns";
  }

  QPoint PointAt(std::size_t row, std::size_t column) const {
    const QFontMetricsF metrics(view.TextFont());
    const int rowHeight = qCeil(metrics.lineSpacing());
    const int first = view.verticalScrollBar()->value();
    // the middle of the character: any small margin still lands on it
    return {qRound((column + 0.5) * metrics.horizontalAdvance(QLatin1Char('x'))),
            static_cast<int>((row - first) * rowHeight + rowHeight / 2)};
  }

  ReceiveView view;
};

TEST_F(ReceiveViewTest, AppendInSmallPiecesLaysOutLikeOneAppend) {
  const std::string bytes = MixedBytes(30000, 7);
  ReceiveView whole;
  Prepare(whole, MonoFont());
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "word wrap" : "no wrap");
    view.SetWordWrap(wrap);
    whole.SetWordWrap(wrap);
    view.Clear();
    AppendInPieces(view, bytes, 11);
    whole.SetText(bytes);
    EXPECT_EQ(view.Bytes(), bytes);
    ASSERT_EQ(view.VisualRowCount(), whole.VisualRowCount());
    const std::vector<std::string> rows = Rows(view);
    EXPECT_EQ(rows, Rows(whole));

    // no byte lost or shown twice: the rows are the bytes without their line breaks
    std::string joined;
    for (const std::string& row : rows) joined += row;
    std::string withoutBreaks;
    for (const char ch : bytes)
      if (ch != '\r' && ch != '\n') withoutBreaks.push_back(ch);
    EXPECT_EQ(joined, withoutBreaks);
  }
  EXPECT_GT(view.VisualRowCount(), 500u);

  // a font change re-wraps what was appended piecewise exactly as a fresh layout in that font
  view.SetWordWrap(true);
  whole.SetWordWrap(true);
  view.SetTextFont(MonoFont(17));
  ReceiveView fresh;
  Prepare(fresh, MonoFont(17));
  fresh.SetText(bytes);
  EXPECT_EQ(Rows(view), Rows(fresh));
  EXPECT_GT(view.VisualRowCount(), whole.VisualRowCount());
}

struct BreakCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<std::string> rows;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class ReceiveViewBreakTest : public ReceiveViewTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(ReceiveViewBreakTest, BreaksLinesAtCrLfAndCrLfAcrossAppends) {
  const BreakCase& c = GetParam();
  std::string all;
  for (const std::string& piece : c.pieces) {
    view.Append(piece);
    all += piece;
  }
  EXPECT_EQ(view.Bytes(), all);
  EXPECT_EQ(Rows(view), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveViewBreakTest,
    ::testing::Values(BreakCase{"Nothing", {}, {""}}, BreakCase{"LfEndsALine", {"ab\ncd"}, {"ab", "cd"}},
                      BreakCase{"LoneCrEndsALine", {"ab\rcd"}, {"ab", "cd"}},
                      BreakCase{"CrLfIsOneBreak", {"ab\r\ncd"}, {"ab", "cd"}},
                      BreakCase{"CrLfSplitOverTwoAppends", {"ab\r", "\ncd"}, {"ab", "cd"}},
                      BreakCase{"LfArrivesAlone", {"ab\r", "\n", "cd"}, {"ab", "cd"}},
                      BreakCase{"LfCrIsTwoBreaks", {"ab\n\rcd"}, {"ab", "", "cd"}},
                      BreakCase{"CrCrLf", {"a\r", "\r", "\nb"}, {"a", "", "b"}},
                      BreakCase{"TwoSplitCrLfInARow", {"a\r", "\n\r", "\nb"}, {"a", "", "b"}},
                      BreakCase{"CrAtTheEndOpensAnEmptyRow", {"ab\r"}, {"ab", ""}},
                      BreakCase{"LfAtTheEndOpensAnEmptyRow", {"ab\n"}, {"ab", ""}},
                      BreakCase{"OnlyBreaksOneByteEach", {"\n", "\r", "\r", "\n"}, {"", "", "", ""}},
                      BreakCase{"LfAfterTextIsNotPairedWithAnEarlierCr", {"a\rb", "\nc"}, {"a", "b", "c"}}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

struct WrapCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class ReceiveViewWrapTest : public ReceiveViewTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ReceiveViewWrapTest, WrapsAtWordBoundariesInTenColumns) {
  SetColumns(10);
  const WrapCase& c = GetParam();
  view.SetText(c.text);
  EXPECT_EQ(Rows(view), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveViewWrapTest,
    ::testing::Values(WrapCase{"BreaksAfterTheLastBlankThatFits", "hello world again", {"hello ", "world ", "again"}},
                      WrapCase{"ExactFitStaysOnOneRow", "abcde fghi", {"abcde fghi"}},
                      WrapCase{"LongWordBreaksAnywhere", "abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
                      WrapCase{"LongWordAfterAShortOne", "ab cdefghijklmn", {"ab ", "cdefghijkl", "mn"}},
                      WrapCase{"BlanksHangPastTheEdge", "abcdefghij   klm", {"abcdefghij   ", "klm"}},
                      WrapCase{"LeadingBlanksThenALongWord", "  abcdefghijkl", {"  ", "abcdefghij", "kl"}},
                      WrapCase{"HardBreakStartsAFreshRow", "abcdefgh\nabcdefgh", {"abcdefgh", "abcdefgh"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(ReceiveViewTest, FollowsTheEndOnlyWhileScrolledToTheEnd) {
  QScrollBar* bar = view.verticalScrollBar();
  for (int i = 0; i < 100; ++i) view.Append("line " + std::to_string(i) + "\r\n");
  // the repaint tick brings the scroll bar along without being asked
  ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 50 && bar->value() == bar->maximum(); }));

  bar->setValue(3);
  for (int i = 0; i < 100; ++i) view.Append("more " + std::to_string(i) + "\n");
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(view.VisualRow(static_cast<std::size_t>(bar->value())), "line 3");
  EXPECT_EQ(bar->maximum(), static_cast<int>(view.VisualRowCount()) - bar->pageStep());

  bar->setValue(bar->maximum());
  view.Append("last");
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(view.VisualRow(view.VisualRowCount() - 1), "last");

  // a new width re-wraps and keeps following
  view.Append(std::string(500, 'y'));
  view.resize(200, 200);
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ReceiveViewTest, MouseDragSelectsAndCtrlCCopiesWithLineBreaksAsNewline) {
  view.SetText("hello world\r\nsecond line");
  QWidget* area = view.viewport();
  QTest::mousePress(area, Qt::LeftButton, {}, PointAt(0, 6));
  QTest::mouseMove(area, PointAt(1, 6));
  QTest::mouseRelease(area, Qt::LeftButton, {}, PointAt(1, 6));
  EXPECT_EQ(view.SelectedText(), "world\nsecond");

  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "world\nsecond");

  QTest::mouseDClick(area, Qt::LeftButton, {}, PointAt(1, 9));
  EXPECT_EQ(view.SelectedText(), "line");
}

TEST_F(ReceiveViewTest, ContextMenuCopiesAndSelectsAll) {
  view.SetText("hello world");
  view.Select(0, 5);
  QStringList seen;
  // picks the menu entry `steps` down from the top once the menu is open
  const auto choose = [&](int steps) {
    QTimer::singleShot(0, [&seen, steps] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      seen.clear();
      for (const QAction* action : menu->actions()) seen << action->text();
      for (int i = 0; i < steps; ++i) QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view.viewport(), &event);
  };
  QGuiApplication::clipboard()->clear();
  choose(1);
  EXPECT_EQ(seen, QStringList({"Copy", "Select All"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  choose(2);
  EXPECT_EQ(view.SelectedText(), "hello world");
}

TEST_F(ReceiveViewTest, CopyGivesTheBytesAsLatin1ControlsIncluded) {
  view.SetText(std::string("a\x01\t\x7f\xe9\r\n\x1b\rb\n\xff", 12));
  view.SelectAll();
  EXPECT_EQ(view.SelectedText(), QString::fromUtf16(u"a\u0001\t\u007f\u00e9\n\u001b\nb\n\u00ff"));
  // a zero byte is held and copied like any other
  view.SetText(std::string("x\0y", 3));
  view.SelectAll();
  EXPECT_EQ(view.Bytes(), std::string("x\0y", 3));
  EXPECT_EQ(view.SelectedText(), QString::fromUtf16(u"x\u0000y", 3));
}

TEST_F(ReceiveViewTest, EveryByteButBlanksAndLineBreaksLeavesInk) {
  view.SetTextFont(MonoFont(16));
  const QColor paper = view.viewport()->palette().color(QPalette::Base);
  const int rowHeight = qCeil(QFontMetricsF(view.TextFont()).lineSpacing());
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\r' || byte == '\n' || byte == ' ' || byte == 0xa0) continue;
    view.SetText(std::string(3, static_cast<char>(byte)));
    const QImage image = view.viewport()->grab(QRect(0, 0, 80, rowHeight + 2)).toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != paper ? 1 : 0;
    EXPECT_GT(ink, 3) << "byte " << byte;
  }
}

TEST_F(ReceiveViewTest, AControlPictureIsNoPlaceToBreak) {
  SetColumns(10);
  view.SetText("ab\tcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(view.VisualRow(0).substr(0, 4), "ab\tc");
}

TEST_F(ReceiveViewTest, KeysScrollSelectAndCopy) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  view.SetText(text);
  view.FlushUpdates();
  view.setFocus();
  QScrollBar* bar = view.verticalScrollBar();
  const int page = bar->pageStep();
  ASSERT_GT(page, 1);
  ASSERT_EQ(bar->value(), bar->maximum());

  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(bar->value(), 1);
  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 1 + page);
  QTest::keyClick(&view, Qt::Key_PageUp);
  QTest::keyClick(&view, Qt::Key_Up);
  EXPECT_EQ(bar->value(), 0);
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  QWheelEvent wheelUp(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheelUp);
  EXPECT_EQ(bar->value(), bar->maximum() - QApplication::wheelScrollLines());

  // with nothing selected, Shift+keys start at the top row in view
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0");
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0\nline 1");
  QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0\nline 1\n");
  QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText().count(QLatin1Char('\n')), 2 + page);
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(view.SelectedText(), QString::fromLatin1(text));
  EXPECT_EQ(bar->value(), bar->maximum());  // the moving end is kept in view

  view.Select(0, 0);
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(text));
}

TEST_F(ReceiveViewTest, PaintsSelectionAndTextColourAtOnce) {
  view.SetText("WWWWWWWWWW\nWWWWWWWWWW");
  view.FlushUpdates();
  const QColor highlight = view.palette().color(QPalette::Highlight);
  const auto count = [](const QImage& image, int top, int bottom, auto&& wanted) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image.width(); ++x) n += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  const auto isHighlight = [&](const QColor& colour) { return colour == highlight; };
  const auto isReddish = [](const QColor& colour) {
    return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
  };
  const QFontMetricsF metrics(view.TextFont());
  const int rowHeight = qCeil(metrics.lineSpacing());

  view.Select(0, 10);
  QImage image = view.viewport()->grab().toImage();
  EXPECT_GT(count(image, 0, rowHeight, isHighlight), 10 * rowHeight);
  EXPECT_EQ(count(image, rowHeight + 2, 2 * rowHeight, isHighlight), 0);
  EXPECT_EQ(count(image, 0, 2 * rowHeight, isReddish), 0);

  view.Select(0, 0);
  view.SetTextColor(QColor(255, 0, 0));
  image = view.viewport()->grab().toImage();
  EXPECT_EQ(count(image, 0, rowHeight, isHighlight), 0);
  EXPECT_GT(count(image, 0, 2 * rowHeight, isReddish), 40);
}

TEST_F(ReceiveViewTest, ClearEmptiesAndSetTextReplaces) {
  view.SetText("one\ntwo\nthree");
  view.SelectAll();
  view.Clear();
  EXPECT_EQ(view.Bytes(), "");
  EXPECT_EQ(view.VisualRowCount(), 1u);
  EXPECT_EQ(view.SelectedText(), "");
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  view.Append("a\r");
  view.SetText("\nb");  // the CR of the old text must not pair with the new LF
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"", "b"}));
}

}  // namespace
