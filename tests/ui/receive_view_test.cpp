// The receive window: layout of appended bytes, line breaks, word wrap, following the end,
// selection, copy and keyboard scrolling, driven through the real widget.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/receive_text.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/receive_view.h"
#include "tests/tools/wait_until.h"

namespace {

// Drives a real ReceiveView with appended text, key presses, mouse events and resizes, then reads
// back its rows, selection, scroll bar, clipboard and pixels. The fixture shows a 300 by 200 view
// in a monospaced font, so that a row and column can be turned into a mouse position. Appended
// text reaches the layout and scroll bar on a later tick, so tests either wait for it or call
// FlushUpdates before reading them. Screen tests compare what is displayed with a fresh drawing to
// catch stale pixels.
QFont MonoFont(int pixels = 12) {
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixels);
  return font;
}

// Gives the rows after wrapping, so one long line may appear as several entries.
std::vector<std::string> Rows(const ReceiveView& view) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < view.VisualRowCount(); ++i) rows.push_back(view.VisualRow(i));
  return rows;
}

class ReceiveViewTest : public ::testing::Test {
protected:
  void SetUp() override { Prepare(view, MonoFont()); }

  static void Prepare(ReceiveView& target, const QFont& font) {
    target.SetTextFont(font);
    target.resize(300, 200);
    target.show();
  }

  // Turns a row of the whole text and a column into viewport coordinates, counting from the first
  // row in view. With an advance of 7, a row height of 14 and no scrolling, row 1, column 6 gives
  // (46, 21). It relies on each character being as wide as "x".
  QPoint PointAt(int row, int column) const {
    const QFontMetricsF metrics(view.TextFont());
    const int rowHeight = qCeil(metrics.lineSpacing());
    const int first = view.verticalScrollBar()->value();
    // the middle of the character: any small margin still lands on it
    return {qRound((column + 0.5) * metrics.horizontalAdvance(QLatin1Char('x'))),
            (row - first) * rowHeight + rowHeight / 2};
  }

  ReceiveView view;
};

TEST_F(ReceiveViewTest, ReWrapsInSlicesStayingOnTheBytesInView) {
  // numbered lines wider than the view, so that every new width moves the rows of every line
  std::string bytes;
  std::size_t lines = 0;
  // Each line takes 79 bytes, so 16 MB makes about 212,000 lines, enough to contain L0123456 and
  // to keep the layout from finishing in one go.
  while (bytes.size() < (std::size_t{16} << 20)) {
    char head[16];
    std::snprintf(head, sizeof head, "L%07zu", lines++);
    bytes += head;
    bytes += " aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn\n";
  }
  view.SetText(bytes);
  view.FlushUpdates();
  const int rowHeight = qCeil(QFontMetricsF(view.TextFont()).lineSpacing());
  // Double-clicks the first character in view and returns the word that gets selected, which tells
  // which line is at the top. It replaces any earlier selection.
  const auto wordAtTop = [&] {
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(4, rowHeight / 2));
    return view.SelectedText();
  };
  QScrollBar* bar = view.verticalScrollBar();
  // The bar counts wrapped rows, not bytes or lines, hence the conversion through RowOfPos.
  bar->setValue(static_cast<int>(view.Text().RowOfPos(bytes.find("L0123456"))));
  ASSERT_EQ(wordAtTop(), "L0123456");

  // Lays out the same bytes from scratch with the same advances and width. The sliced layout must
  // agree with it in row count and in where the first, a middle and the last row start.
  const auto same = [&](const ReceiveText& text) {
    ReceiveText fresh;
    fresh.SetAdvances(text.AdvanceTable());
    fresh.SetWidth(text.Width());
    fresh.Append(bytes);
    ASSERT_EQ(text.RowCount(), fresh.RowCount());
    for (const std::size_t row : {std::size_t{0}, fresh.RowCount() / 3, fresh.RowCount() - 1})
      EXPECT_EQ(text.RowAt(row).start, fresh.RowAt(row).start) << "row " << row;
  };
  // The changes build on each other: the view stays 200 wide while wrapping goes off and on and
  // the font grows.
  for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"narrower", [&] { view.resize(200, 200); }},
           {"wrap off", [&] { view.SetWordWrap(false); }},
           {"wrap on", [&] { view.SetWordWrap(true); }},
           {"larger font", [&] { view.SetTextFont(MonoFont(15)); }}}) {
    SCOPED_TRACE(name);
    change();
    EXPECT_FALSE(view.LayoutSettled());  // the rest follows between events
    // The line at the top must hold even while the rows of other lines are still to be worked out.
    EXPECT_EQ(wordAtTop(), "L0123456");
    ASSERT_TRUE(WaitUntil([&] { return view.LayoutSettled(); }, 30000));
    EXPECT_EQ(wordAtTop(), "L0123456");
    same(view.Text());
  }
  // The bar's maximum is the top row of the last page, so adding one page gives the row count.
  EXPECT_EQ(view.VisualRowCount(), static_cast<std::size_t>(bar->maximum() + bar->pageStep()));

  // following the end, the view is at the end again once the slices are done
  bar->setValue(bar->maximum());
  view.resize(260, 200);
  ASSERT_TRUE(WaitUntil([&] { return view.LayoutSettled(); }, 30000));
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ReceiveViewTest, ASelectionOverTheCopyLimitGivesAMessageInsteadOfACopy) {
  std::vector<QString> boxes;
  // The sink collects the messages in place of real boxes. It refers to the local vector, so it is
  // taken out again at the end.
  SetErrorBoxSink([&](const QString&, const QString& text) { boxes.push_back(text); });
  view.SetCopyLimit(std::size_t{1} << 20);
  // Five bytes short of 3 MB, to show that the message rounds the size: cutting it off would say 2
  // MB.
  view.SetText(std::string((std::size_t{3} << 20) - 5, 'x'));
  // A known text on the clipboard makes it visible that the refused copy left it alone.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  view.SelectAll();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "The selection (3 MB) is too large to copy; at most 1 MB can be copied at once.");

  // The limit itself is allowed: exactly 1048576 bytes are copied and no second box appears.
  view.Select(5, 5 + (std::size_t{1} << 20));  // just at the limit
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 1 << 20);
  EXPECT_EQ(boxes.size(), 1u);
  SetErrorBoxSink(nullptr);
}

TEST_F(ReceiveViewTest, FollowsTheEndOnlyWhileScrolledToTheEnd) {
  QScrollBar* bar = view.verticalScrollBar();
  for (int i = 0; i < 100; ++i) view.Append("line " + std::to_string(i) + "\r\n");
  // the repaint tick brings the scroll bar along without being asked
  ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 50 && bar->value() == bar->maximum(); }));

  // Leaving the end stops the following; the rows added below must not move the view.
  bar->setValue(3);
  for (int i = 0; i < 100; ++i) view.Append("more " + std::to_string(i) + "\n");
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(view.VisualRow(static_cast<std::size_t>(bar->value())), "line 3");
  EXPECT_EQ(bar->maximum(), static_cast<int>(view.VisualRowCount()) - bar->pageStep());

  // Going back to the end is enough to take up following again.
  bar->setValue(bar->maximum());
  view.Append("last");
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), bar->maximum());
  // The newline before it had left an empty last row, which "last" now fills.
  EXPECT_EQ(view.VisualRow(view.VisualRowCount() - 1), "last");

  // a new width re-wraps and keeps following
  view.Append(std::string(500, 'y'));
  view.resize(200, 200);
  view.FlushUpdates();
  EXPECT_EQ(bar->value(), bar->maximum());
}

// Counts the repaints of a widget and the area they covered.
struct PaintCounter : QObject {
  int paints = 0;
  QRegion painted;
  // Only watches: returning false lets the paint event go on to the widget, which still draws
  // itself.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      // Adds to the region, so several paints between resets give their combined area.
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }
  void Reset() {
    paints = 0;
    painted = QRegion();
  }
};

TEST_F(ReceiveViewTest, ALineAtTheEndRepaintsOnlyItsRowsAndTheScreenMatchesAFullRepaint) {
  const int rowHeight = qCeil(QFontMetricsF(view.TextFont()).lineSpacing());
  QScrollBar* bar = view.verticalScrollBar();
  for (int i = 0; i < 100; ++i) view.Append("line " + std::to_string(i) + "\n");
  view.FlushUpdates();
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  // what lies behind the scroll bar: the view's frame and the bar's container
  PaintCounter behindBar;
  view.installEventFilter(&behindBar);
  bar->parentWidget()->installEventFilter(&behindBar);
  PaintCounter barPaints;
  bar->installEventFilter(&barPaints);
  // The first paint of the whole view has to be over before counting, or it would be charged to
  // the first arrival.
  ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(bar->value(), bar->maximum());

  // what the screen shows of a widget, against the widget drawn afresh
  const auto screenMatchesFreshDrawing = [&](QWidget* widget) {
    // Reads the pixels on the screen at the widget's place and compares them with a new rendering
    // of the widget. A partial repaint that left old pixels behind makes the two differ. Both are
    // brought to one format, since images in different formats could differ without a visible
    // difference.
    const QPoint at = widget->mapTo(view.window(), QPoint(0, 0));
    const QImage shown =
        QGuiApplication::primaryScreen()
            ->grabWindow(view.window()->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    return shown == widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(screenMatchesFreshDrawing(view.viewport()));
  ASSERT_TRUE(screenMatchesFreshDrawing(bar));

  // A whole line, the start of a row without a line break, and the rest of that row: the second
  // adds no row, so the bar need not move for it.
  for (const std::string& arrival :
       {std::string("line 100\n"), std::string("part"), std::string(" of a row\r\n")}) {
    SCOPED_TRACE(arrival);
    counter.Reset();
    behindBar.Reset();
    barPaints.Reset();
    view.Append(arrival);
    ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
    QCoreApplication::processEvents();
    // Exactly one paint: an arrival must not be drawn in several passes.
    EXPECT_EQ(counter.paints, 1);
    // the row that grew and the new last row, with the strip the view moved up into
    EXPECT_LT(counter.painted.boundingRect().height(), 3 * rowHeight);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(screenMatchesFreshDrawing(view.viewport()));
    // the slider, when it moved, and nothing behind the bar
    EXPECT_LE(barPaints.paints, 1);
    EXPECT_LT(barPaints.painted.boundingRect().height(), bar->height() / 2);
    EXPECT_EQ(behindBar.paints, 0);
    EXPECT_TRUE(screenMatchesFreshDrawing(bar));
  }

  // a hundred lines more, a repaint at a time: nothing behind the bar is painted
  behindBar.Reset();
  for (int i = 0; i < 100; ++i) {
    view.Append("more " + std::to_string(i) + "\n");
    // Flushing and handling events for each line keeps the hundred updates from merging into one
    // repaint.
    view.FlushUpdates();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(behindBar.paints, 0);
  EXPECT_TRUE(screenMatchesFreshDrawing(bar));
  EXPECT_TRUE(screenMatchesFreshDrawing(view.viewport()));

  // scrolled back, an arrival changes nothing in view and repaints nothing there
  bar->setValue(0);
  QCoreApplication::processEvents();
  counter.paints = 0;
  view.Append("unseen\n");
  view.FlushUpdates();
  QCoreApplication::processEvents();
  // The new row lies below the visible part, so only the bar's range may change.
  EXPECT_EQ(counter.paints, 0);
  EXPECT_TRUE(screenMatchesFreshDrawing(view.viewport()));
  EXPECT_TRUE(screenMatchesFreshDrawing(bar));
}

TEST_F(ReceiveViewTest, MouseDragSelectsAndCtrlCCopiesWithLineBreaksAsNewline) {
  view.SetText("hello world\r\nsecond line");
  QWidget* area = view.viewport();
  // Pressing on the "w" includes it, while releasing on the blank after "second" leaves that blank
  // out. The CR LF in between comes back as a single newline.
  QTest::mousePress(area, Qt::LeftButton, {}, PointAt(0, 6));
  QTest::mouseMove(area, PointAt(1, 6));
  QTest::mouseRelease(area, Qt::LeftButton, {}, PointAt(1, 6));
  EXPECT_EQ(view.SelectedText(), "world\nsecond");

  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "world\nsecond");

  // Column 9 is the "n" in "line"; the double click takes the whole word around it.
  QTest::mouseDClick(area, Qt::LeftButton, {}, PointAt(1, 9));
  EXPECT_EQ(view.SelectedText(), "line");
}

TEST_F(ReceiveViewTest, ContextMenuCopiesAndSelectsAll) {
  view.SetText("hello world");
  view.Select(0, 5);
  QStringList seen;
  // picks the menu entry `steps` down from the top once the menu is open
  const auto choose = [&](int steps) {
    // Queued before the event is sent, because the menu keeps control until an entry is picked;
    // the timer fires while it is open.
    QTimer::singleShot(0, [&seen, steps] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      seen.clear();
      for (const QAction* action : menu->actions()) seen << action->text();
      for (int i = 0; i < steps; ++i) QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view.viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view.viewport(), &event);
  };
  QGuiApplication::clipboard()->clear();
  // The first Down key lands on the top entry, so one step picks Copy and two pick Select All.
  choose(1);
  EXPECT_EQ(seen, QStringList({"Copy", "Select All"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
  choose(2);
  EXPECT_EQ(view.SelectedText(), "hello world");
}

TEST_F(ReceiveViewTest, CopyGivesTheBytesAsLatin1ControlsIncluded) {
  // The length is given as 12 bytes. CR LF, a lone CR and a lone LF each count as one line break,
  // so 11 characters come out.
  view.SetText(std::string("a\x01\t\x7f\xe9\r\n\x1b\rb\n\xff", 12));
  view.SelectAll();
  EXPECT_EQ(view.SelectedText(), QString::fromUtf16(u"a\u0001\t\u007f\u00e9\n\u001b\nb\n\u00ff"));
  view.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), view.SelectedText());
  // a zero byte is held and copied like any other
  view.SetText(std::string("x\0y", 3));
  view.SelectAll();
  EXPECT_EQ(view.Bytes(), std::string("x\0y", 3));
  EXPECT_EQ(view.SelectedText(), QString::fromUtf16(u"x\u0000y", 3));
  view.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"x\u0000y", 3));

  // CR LF pairs split between the store's blocks, plain stretches among others
  const std::size_t block = ReceiveText::BlockSize;
  for (const std::string& around :
       {std::string("\r\n"), std::string("\r\n\xe9"), std::string("\xe9\r\n\r\n")}) {
    // One byte short of a block, so the first byte of the inserted piece is the last of its block.
    // With "\r\n" the CR ends one block and the LF begins the next.
    std::string bytes(block - 1, 'p');
    bytes += around + std::string(block, 'q') + "\r" + std::string(10, 'r');
    view.SetText(bytes);
    view.SelectAll();
    view.Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), view.SelectedText());
    // Each CR LF pair shrinks by one character, while the lone CR before the r's still counts as
    // one. Only the five-byte piece holds two pairs, so it loses one more.
    EXPECT_EQ(view.SelectedText().size(), bytes.size() - 1 - (around.size() > 4 ? 1 : 0));
  }
}

TEST_F(ReceiveViewTest, EveryByteButBlanksAndLineBreaksLeavesInk) {
  view.SetTextFont(MonoFont(16));
  const QColor paper = view.viewport()->palette().color(QPalette::Base);
  const int rowHeight = qCeil(QFontMetricsF(view.TextFont()).lineSpacing());
  for (int byte = 0; byte < 256; ++byte) {
    // 0xa0 is the no-break space in Latin-1, blank like the ordinary one. Other control bytes, tab
    // and zero among them, must draw something.
    if (byte == '\r' || byte == '\n' || byte == ' ' || byte == 0xa0) continue;
    view.SetText(std::string(3, static_cast<char>(byte)));
    const QImage image = view.viewport()->grab(QRect(0, 0, 80, rowHeight + 2)).toImage();
    int ink = 0;
    // Counts the pixels that differ from the background, whatever their colour, so smoothed edges
    // count too.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += image.pixelColor(x, y) != paper ? 1 : 0;
    EXPECT_GT(ink, 3) << "byte " << byte;
  }
}

TEST_F(ReceiveViewTest, KeysScrollSelectAndCopy) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  // The closing newline adds an empty row, making 101 rows in all.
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
  // Page Up undoes the page and returns to row 1; Up then reaches row 0.
  QTest::keyClick(&view, Qt::Key_PageUp);
  QTest::keyClick(&view, Qt::Key_Up);
  EXPECT_EQ(bar->value(), 0);
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  // An angle of 120 is one notch of an ordinary mouse wheel, and upward is positive.
  QWheelEvent wheelUp(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheelUp);
  EXPECT_EQ(bar->value(), bar->maximum() - QApplication::wheelScrollLines());

  // with nothing selected, Shift+keys start at the top row in view
  QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0");
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0\nline 1");
  // At the end of a row, Right steps over the line break to the start of the next row.
  QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText(), "line 0\nline 1\n");
  // The moving end goes from row 2 to row 2 + page, and each row passed adds one newline.
  QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedText().count(QLatin1Char('\n')), 2 + page);
  QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(view.SelectedText(), QString::fromLatin1(text));
  EXPECT_EQ(bar->value(), bar->maximum());  // the moving end is kept in view

  // Drops the selection first, so that the copy below proves Ctrl+A made its own.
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
  // Counts matching pixels over the full width, from the top pixel row up to but not including the
  // bottom one.
  const auto count = [](const QImage& image, int top, int bottom, auto&& wanted) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < image.width(); ++x) n += wanted(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  const auto isHighlight = [&](const QColor& colour) { return colour == highlight; };
  // Wide limits, because smoothed glyph edges blend the text colour with the background.
  const auto isReddish = [](const QColor& colour) {
    return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
  };
  const QFontMetricsF metrics(view.TextFont());
  const int rowHeight = qCeil(metrics.lineSpacing());

  view.Select(0, 10);
  QImage image = view.viewport()->grab().toImage();
  EXPECT_GT(count(image, 0, rowHeight, isHighlight), 10 * rowHeight);
  // Only the first ten characters are selected, so the second row stays plain; starting two pixels
  // lower keeps the edge between the rows out.
  EXPECT_EQ(count(image, rowHeight + 2, 2 * rowHeight, isHighlight), 0);
  EXPECT_EQ(count(image, 0, 2 * rowHeight, isReddish), 0);

  view.Select(0, 0);
  // No flush follows, as the new colour has to be in the very next drawing.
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
  // An empty text still has one row, so callers never see a count of zero here.
  EXPECT_EQ(view.VisualRowCount(), 1u);
  EXPECT_EQ(view.SelectedText(), "");
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  view.Append("a\r");
  view.SetText("\nb");  // the CR of the old text must not pair with the new LF
  // The LF ends an empty first row. Had it been joined to the old CR, that row would be missing.
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"", "b"}));
}

}  // namespace
