#include "help/u_help.h"

#include <QAction>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/svg_picture.h"

// The resources live in a static library: referencing their initializer keeps the linker from
// dropping them.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Restored bounds as laid out; the window opens maximized.
constexpr int kRestoredLeft = 251;
constexpr int kRestoredTop = 94;
constexpr int kRestoredWidth = 604;
constexpr int kRestoredHeight = 448;

// Where a chosen control sits inside the client area.
constexpr int kPictureGap = 10;  // a picture is this much less high than its panel
constexpr int kPicture1Top = 10;
constexpr int kPicture2Top = 0;
constexpr int kPicture3Left = 20;
constexpr int kPicture3Top = 30;
constexpr int kTitleGap = 2;  // least space between a panel's title and its drawing
constexpr int kUsageLeft = 20;
constexpr int kUsageTop = 5;

QFrame* MakePanel(QWidget* parent, int left, int top, int width, int height) {
  auto* panel = new QFrame(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  panel->setAutoFillBackground(true);
  panel->setGeometry(left, top, width, height);
  panel->hide();
  return panel;
}

SvgPicture* MakePicture(QWidget* panel, const QString& resource, bool centered, int left, int top,
                        int width, int height) {
  auto* picture = new SvgPicture(panel);
  picture->LoadFile(resource);
  picture->SetCentered(centered);
  picture->setGeometry(left, top, width, height);
  picture->hide();
  return picture;
}

// Static texts size themselves to their text from the laid-out top-left corner.
QLabel* MakeText(QWidget* parent, const QString& text, int left, int top, const QFont& font,
                 TColor color) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  SetReadableTextColor(label, color);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QString ReadUsageText() {
  QFile file(QStringLiteral(":/usage_hu.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  // the file ends with a line break after its last line, which holds a single blank
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QMainWindow(parent) {
  InitResources();
  setWindowTitle(QStringLiteral("HELP"));
  setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
  BuildMenu();
  BuildControls();
  move(kRestoredLeft, kRestoredTop);
  resize(kRestoredWidth, kRestoredHeight);
  // kept while hidden, so the first show opens maximized and later ones keep what the user chose
  setWindowState(Qt::WindowMaximized);
}

void TForm2::BuildMenu() {
  MainMenu1 = menuBar();
  Exit1 = MainMenu1->addAction(QStringLiteral("Kilépés"));
  Exit1->setObjectName(QStringLiteral("Exit1"));
  Rajzok1 = MainMenu1->addMenu(QStringLiteral("Rajzok"));
  Rajzok1->setObjectName(QStringLiteral("Rajzok1"));
  Szintvizsgl1 = Rajzok1->addAction(QStringLiteral("Szintvizsgáló"));
  Szintvizsgl1->setObjectName(QStringLiteral("Szintvizsgl1"));
  Illeszt11 = Rajzok1->addAction(QStringLiteral("Illesztő -1"));
  Illeszt11->setObjectName(QStringLiteral("Illeszt11"));
  Illeszt21 = Rajzok1->addAction(QStringLiteral("Illesztő -2"));
  Illeszt21->setObjectName(QStringLiteral("Illeszt21"));
  Help1 = MainMenu1->addAction(QStringLiteral("Help"));
  Help1->setObjectName(QStringLiteral("Help1"));

  ConnectGuarded(Exit1, [this](QObject* sender) { Exit1Click(sender); });
  ConnectGuarded(Szintvizsgl1, [this](QObject* sender) { Szintvizsgl1Click(sender); });
  ConnectGuarded(Illeszt11, [this](QObject* sender) { Illeszt11Click(sender); });
  ConnectGuarded(Illeszt21, [this](QObject* sender) { Illeszt21Click(sender); });
  ConnectGuarded(Help1, [this](QObject* sender) { Help1Click(sender); });
}

void TForm2::BuildControls() {
  scroller_ = new QScrollArea(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  // a drawing taller than the client area can be scrolled to as well as one that is wider
  scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller_->setWidgetResizable(false);
  client_ = new QWidget;
  client_->setAutoFillBackground(true);
  SetPaletteColor(client_, QPalette::Window, clBtnFace);
  client_->setFont(PixelFont(11));
  scroller_->setWidget(client_);
  setCentralWidget(scroller_);
  scroller_->viewport()->installEventFilter(this);

  const QFont titleFont = PixelFont(13, fsBold);
  Panel1 = MakePanel(client_, 16, 128, 193, 41);
  Image1 = MakePicture(Panel1, QStringLiteral(":/drawing1.svg"), true, 8, 32, 744, 422);
  StaticText4 =
      MakeText(Panel1, QStringLiteral("RS232C jelszint vizsgáló"), 8, 8, titleFont, clBlue);
  Panel2 = MakePanel(client_, 232, 128, 281, 41);
  Image2 = MakePicture(Panel2, QStringLiteral(":/drawing2.svg"), true, 8, 24, 105, 73);
  StaticText5 = MakeText(Panel2, QStringLiteral("Galvanikusan elválasztott illesztő"), 32, 8,
                         titleFont, clBlue);
  Panel3 = MakePanel(client_, 528, 128, 249, 41);
  Image3 = MakePicture(Panel3, QStringLiteral(":/drawing3.svg"), false, 8, 24, 105, 73);
  StaticText6 = MakeText(Panel3, QStringLiteral("Illesztő (nincs galv. elválasztva)"), 12, 8,
                         titleFont, clBlue);

  const QFont introFont = PixelFont(16);
  StaticText1 = MakeText(client_,
                         QStringLiteral("A program használatához valamilyen RS232C illesztő "
                                        "használata szükséges, amennyiben  TTL jelszintű"),
                         16, 32, introFont, clWindowText);
  StaticText2 = MakeText(client_,
                         QStringLiteral("mikrovezérlőt és a PC-t kötjük össze.(Két PC közti "
                                        "kapcsolathoz nem szükséges illesztő!)"),
                         16, 64, introFont, clWindowText);
  StaticText3 =
      MakeText(client_,
               QStringLiteral(
                   "A  RAJZOK menüpont 3 rajza ad egy kis segítséget az illesztő elkészítéséhez:"),
               16, 96, introFont, clWindowText);

  RichEdit1 = new QPlainTextEdit(client_);
  RichEdit1->setGeometry(24, 184, 761, 337);
  RichEdit1->setReadOnly(true);
  RichEdit1->setUndoRedoEnabled(false);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // no tab stop, but it takes the focus when shown or clicked: the keys scroll it, select and copy
  RichEdit1->setFocusPolicy(Qt::ClickFocus);
  RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  RichEdit1->setFont(PixelFont(16));
  SetPaletteColor(RichEdit1, QPalette::Base, clAqua);
  SetPaletteColor(RichEdit1, QPalette::Text, clBlack);
  RichEdit1->setPlainText(ReadUsageText());
  RichEdit1->hide();

  FitClientWidget();
}

QSize TForm2::ClientSize() const { return scroller_->maximumViewportSize(); }

QWidget* TForm2::MainWindow() const { return mainWindow_; }

// The client widget is as wide and as high as the client area, or as its shown controls reach,
// whichever is more.
void TForm2::FitClientWidget() {
  const QSize view = scroller_->viewport()->size();
  int width = view.width();
  int height = view.height();
  for (const QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    width = std::max(width, child->geometry().right() + 1);
    height = std::max(height, child->geometry().bottom() + 1);
  }
  client_->resize(width, height);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroller_->viewport() && event->type() == QEvent::Resize) FitClientWidget();
  return QMainWindow::eventFilter(watched, event);
}

void TForm2::ShowDrawing(QFrame* panel, SvgPicture* image, QLabel* title, int imageLeft,
                         int imageTop) {
  RichEdit1->hide();
  const QSize client = ClientSize();
  panel->setGeometry(0, 0, client.width(), client.height());
  StaticText1->hide();
  StaticText2->hide();
  StaticText3->hide();
  for (QFrame* other : {Panel1, Panel2, Panel3})
    if (other != panel) other->hide();
  panel->show();
  image->setGeometry(imageLeft, imageTop, panel->width(), panel->height() - kPictureGap);
  // never cut a drawing off: a picture smaller than its drawing grows to it, and its panel grows to
  // hold the drawing, so that the window can scroll to every part of it
  const QSize natural = image->NaturalSize();
  image->resize(std::max(image->width(), natural.width()),
                std::max(image->height(), natural.height()));
  const bool centered = image->Centered();
  // a drawing that has little room starts below its panel's title rather than under it
  const int top = image->y() + (centered ? (image->height() - natural.height()) / 2 : 0);
  const int belowTitle = title->geometry().bottom() + 1 + kTitleGap;
  if (top < belowTitle) image->move(image->x(), image->y() + belowTitle - top);
  const int right =
      image->x() + (centered ? (image->width() + natural.width()) / 2 : natural.width());
  const int bottom =
      image->y() + (centered ? (image->height() + natural.height()) / 2 : natural.height());
  panel->resize(std::max(panel->width(), right), std::max(panel->height(), bottom));
  image->show();
  scroller_->horizontalScrollBar()->setValue(0);
  scroller_->verticalScrollBar()->setValue(0);
  FitClientWidget();
}

void TForm2::Szintvizsgl1Click(QObject*) {
  ShowDrawing(Panel1, Image1, StaticText4, Image1->x(), kPicture1Top);
}

void TForm2::Illeszt11Click(QObject*) {
  ShowDrawing(Panel2, Image2, StaticText5, Image2->x(), kPicture2Top);
}

void TForm2::Illeszt21Click(QObject*) {
  ShowDrawing(Panel3, Image3, StaticText6, kPicture3Left, kPicture3Top);
}

void TForm2::Help1Click(QObject*) {
  StaticText1->hide();
  StaticText2->hide();
  StaticText3->hide();
  Panel2->hide();
  Panel1->hide();
  Panel3->hide();
  const QSize client = ClientSize();
  RichEdit1->setGeometry(kUsageLeft, kUsageTop, client.width() - 2 * kUsageLeft,
                         client.height() - 2 * kUsageTop);
  RichEdit1->show();
  RichEdit1->setFocus(Qt::OtherFocusReason);
  scroller_->horizontalScrollBar()->setValue(0);
  FitClientWidget();
}

// Restoring gives the laid-out bounds to the outer frame, whatever the window manager's frame adds.
void TForm2::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  if (IsRestored() && (change->oldState() & Qt::WindowMaximized)) {
    QTimer::singleShot(0, this, &TForm2::PlaceRestored);
    WatchRestoredFrame();
  }
}

bool TForm2::IsRestored() const {
  return !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

void TForm2::PlaceRestored() {
  if (!IsRestored()) return;
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  // a frame of negative size is one the window manager has not settled yet
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return;
  placedFrame_ = frame;
  setGeometry(kRestoredLeft + frame.left(), kRestoredTop + frame.top(),
              kRestoredWidth - frame.left() - frame.right(),
              kRestoredHeight - frame.top() - frame.bottom());
}

void TForm2::WatchRestoredFrame() {
  // A window manager reports the frame of the restored window a moment after the state change:
  // until then the frame read is the maximized one, so the window is placed again once it changes.
  if (!frameWatch_) {
    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(50);
    connect(frameWatch_, &QTimer::timeout, this, [this] {
      if (!isVisible() || !IsRestored() || frameWatchEnd_.hasExpired()) {
        frameWatch_->stop();
        return;
      }
      const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
      if (frame != placedFrame_) PlaceRestored();
    });
  }
  frameWatchEnd_ = QDeadlineTimer(1500);
  frameWatch_->start();
}

void TForm2::Exit1Click(QObject*) {
  hide();
  if (QWidget* window = MainWindow()) window->show();
}

// Any other way of closing (title bar, window menu, keystroke) leaves the same way; the window
// lives on until the program ends.
void TForm2::closeEvent(QCloseEvent* event) {
  event->ignore();
  RunGuarded([this] { Exit1Click(this); });
}
