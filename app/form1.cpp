#include "app/form1.h"
#include "core/captions.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <tuple>

#include "core/window_layout.h"
#include "data/plot_window.h"
#include "data/receive_log.h"
#include "help/u_help.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/corner_mark.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/exit_edit.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"
#include "platform/ui/transmit_edit.h"

// The resources live in a static library: referencing their initializer keeps the linker from
// dropping them.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {
// The designed bounds, used only until the window is first shown and fitted.
constexpr int kDesignedLeft = 266;
constexpr int kDesignedTop = 140;
constexpr int kDesignedWidth = 584;
constexpr int kDesignedHeight = 496;

void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
}

QLabel* MakeLabel(QWidget* parent, const char* text, int left, int top, int width, int height,
                  int pixels, TFontStyles style) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  Place(label, left, top, width, height);
  label->setFont(PixelFont(pixels, style));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

ComboList* MakeCombo(QWidget* parent, int left, int top, int width) {
  auto* combo = new ComboList(parent);
  Place(combo, left, top, width, 24);
  combo->setFont(PixelFont(13, fsBold));
  return combo;
}

ExitEdit* MakeEdit(QWidget* parent, int left, int top, const char* tip) {
  auto* edit = new ExitEdit(parent);
  Place(edit, left, top, 81, 24);
  edit->setFont(PixelFont(13, fsBold));
  edit->SetText(kDefaultTimeoutText);
  edit->setToolTip(QString::fromLatin1(tip));
  return edit;
}

SwitchPanel* MakePanel(QWidget* parent, const char* caption, int left, int top, int width,
                       int height) {
  auto* panel = new SwitchPanel(parent);
  Place(panel, left, top, width, height);
  panel->SetCaption(caption);
  return panel;
}
}  // namespace

TForm1::TForm1(std::unique_ptr<SerialBackend> backend, QWidget* parent, int pixelsPerInch,
               CodePage codePage)
    : QMainWindow(parent), pixelsPerInch_(pixelsPerInch), codePage_(codePage) {
  InitResources();
  setWindowTitle(QStringLiteral("Serivox"));
  setWindowIcon(QIcon(QStringLiteral(":/icon.svg")));
  setFont(PixelFont(11));
  VC1 = new TVaComm(this, std::move(backend));
  BuildControls();
  BuildMenu();
  BuildDataMenus();
  for (SwitchPanel* panel : findChildren<SwitchPanel*>()) panel->SetCodePage(codePage_);
  for (ExitEdit* edit : findChildren<ExitEdit*>()) edit->SetCodePage(codePage_);
  RichEdit1->SetByteCharacters(ByteCharacters(codePage_));
  setGeometry(kDesignedLeft, kDesignedTop, kDesignedWidth, kDesignedHeight);

  VC1->Guard = [](const std::function<void()>& handler) { RunGuarded(handler); };
  VC1->OnRxChar = [this](QObject* sender, int count) { VC1RxChar(sender, count); };
  VC1->OnTxEmpty = [this](QObject* sender) { VC1TxEmpty(sender); };
  VC1->OnHangUp = [this](QObject* sender, const std::string& message) {
    VC1HangUp(sender, message);
  };
  VC1->OnOpened = [this](QObject* sender, const std::exception_ptr& failure) {
    VC1Opened(sender, failure);
  };

  RunGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
  StopSendingFile();
  delete plotWindow_;
  delete SaveDialog1;
  delete OpenDialog1;
  delete SaveDialog2;
}

void TForm1::BuildControls() {
  client_ = new QWidget(this);
  setCentralWidget(client_);
  client_->setAutoFillBackground(true);
  SetPaletteColor(client_, QPalette::Window, clBtnFace);

  Label3 = MakeLabel(client_, "RECEIVE", 8, 168, 90, 24, 19, fsBold);
  SetReadableTextColor(Label3, clBlue);

  // starts 8 pixels above the client area, so its upper border is out of sight
  Panel1 = MakePanel(client_, "", 7, -8, 570, 137);
  Label1 = MakeLabel(Panel1, "DTR", 176, 112, 33, 16, 13, fsBold);
  Label2 = MakeLabel(Panel1, "RTS", 272, 112, 32, 16, 13, fsBold);
  StaticText1 = MakeLabel(Panel1, "Baud", 16, 48, 41, 20, 13, fsBold);
  ComboBox1 = MakeCombo(Panel1, 88, 40, 73);
  StaticText2 = MakeLabel(Panel1, "Databits", 16, 80, 63, 20, 13, fsBold);
  StaticText3 = MakeLabel(Panel1, "Stopbits", 16, 112, 62, 20, 13, fsBold);
  StaticText4 = MakeLabel(Panel1, "Port", 16, 16, 33, 20, 13, fsBold);
  StaticText5 = MakeLabel(Panel1, "Parity", 176, 16, 45, 20, 13, fsBold);
  ComboBox2 = MakeCombo(Panel1, 88, 72, 73);
  ComboBox3 = MakeCombo(Panel1, 88, 104, 73);
  ComboBox4 = MakeCombo(Panel1, 88, 8, 73);
  ComboBox5 = MakeCombo(Panel1, 280, 8, 81);
  StaticText6 = MakeLabel(Panel1, "Rec Timeout", 176, 48, 93, 20, 13, fsBold);
  StaticText7 = MakeLabel(Panel1, "Tran.Timeout", 176, 80, 97, 20, 13, fsBold);
  Edit1 = MakeEdit(Panel1, 280, 40, "Receive Timeout ( millisec)");
  Edit2 = MakeEdit(Panel1, 280, 72, "Transmit Timeout (millisec)");
  Panel3 = MakePanel(Panel1, "", 376, 8, 185, 49);
  Panel3->SetColor(clGreen);
  Panel2 = MakePanel(Panel3, kDisconnected, 8, 8, 169, 33);
  Panel2->SetColor(clNavy);
  Panel2->SetFontColor(clActiveBorder);
  Panel2->setFont(PixelFont(16, fsBold));
  StaticText9 = MakeLabel(Panel1, "Receive ", 376, 72, 67, 20, 13, fsBold);
  StaticText10 = MakeLabel(Panel1, "Transmit", 376, 112, 65, 20, 13, fsBold);
  Panel4 = MakePanel(Panel1, kNormal, 448, 64, 81, 25);
  Panel5 = MakePanel(Panel1, kNormal, 448, 104, 81, 25);
  for (SwitchPanel* mode : {Panel4, Panel5}) {
    mode->SetColor(clNavy);
    mode->SetFontColor(clMenu);
    mode->setFont(PixelFont(13, fsBold));
  }
  Panel6 = MakePanel(Panel1, kLineCleared, 216, 104, 49, 25);
  Panel7 = MakePanel(Panel1, kLineCleared, 312, 104, 49, 25);
  for (SwitchPanel* line : {Panel6, Panel7}) {
    line->SetColor(clActiveCaption);
    line->SetFontColor(clMenu);
    line->setFont(PixelFont(16, fsBold));
  }

  RichEdit1 = new ReceiveView(client_);
  Place(RichEdit1, 8, 197, 313, 244);
  TFont receiveFont;
  receiveFont.Height = -16;
  receiveFont.Style = fsBold | fsItalic;
  SetReceiveFont(receiveFont);
  RichEdit1->SetWordWrap(true);
  RichEdit1->SetText("Tvmbm,nb");
  RichEdit1->setToolTip(QStringLiteral(
      "Received bytes.\n"
      "Right-click: Find… (Ctrl+F anywhere in the window), Hexadecimal, Show Times,\n"
      "Log to File…, Plot…, Free Window.\n"
      "Ctrl+A selects all, Ctrl+C copies; a selection is also the primary selection."));
  activityMark_ = new CornerMark(RichEdit1);

  RichEdit2 = new TransmitEdit(client_);
  Place(RichEdit2, 335, 197, 242, 244);
  SetTransmitFont(TFont{});  // the window's own font
  RichEdit2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  RichEdit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit2->setTabChangesFocus(true);  // Tab and Shift+Tab move on, as in every other control
  RichEdit2->setPlainText(QStringLiteral("ab(0)(1)fg"));
  RichEdit2->MarkStartingText();

  BitBtn2 = new QPushButton(QStringLiteral("TRANSMIT"), client_);
  Place(BitBtn2, 336, 160, 137, 33);
  BitBtn2->setFont(PixelFont(19));
  SetReadableTextColor(BitBtn2, clBlue);
  connect(BitBtn2, &QPushButton::clicked, this,
          [this] { RunGuarded([this] { BitBtn2Click(BitBtn2); }); });
  // Ctrl+Enter in the transmit window sends, as the button does; Enter alone breaks the line
  auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), RichEdit2, nullptr, nullptr,
                             Qt::WidgetShortcut);
  connect(send, &QShortcut::activated, BitBtn2, &QPushButton::click);
  BitBtn2->setToolTip(QStringLiteral("Ctrl+Enter in the transmit window"));
  // find, from anywhere in the window
  auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
  connect(find, &QShortcut::activated, RichEdit1, &ReceiveView::ShowFind);

  Panel9 = MakePanel(client_, kBusyOff, 488, 160, 65, 33);
  Panel9->SetColor(clTeal);
  Panel9->SetFontColor(clWindowText);
  Panel9->setFont(PixelFont(16, fsBold));

  Panel8 = MakePanel(client_, "", 104, 160, 217, 33);
  RadioButton1 = new QRadioButton(QStringLiteral("Char"), Panel8);
  Place(RadioButton1, 8, 8, 97, 17);
  RadioButton2 = new QRadioButton(QStringLiteral("Num"), Panel8);
  Place(RadioButton2, 120, 8, 65, 17);
  for (QRadioButton* button : {RadioButton1, RadioButton2}) button->setFont(PixelFont(16, fsBold));
  RadioButton1->setChecked(true);

  FontDialog1 = new FontDialog(pixelsPerInch_, this);
  FontDialog1->OnApply = [this](QObject* sender, QWidget* window) {
    FontDialog1Apply(sender, window);
  };
  SaveDialog1 = new TFileDialog(TFileDialog::SaveKind);
  SaveDialog1->Title = QStringLiteral("SAVE SETUP");
  SaveDialog1->Filter = QStringLiteral("com-setup  (cst)|*.cst|all (*.*)|*");
  SaveDialog1->DefaultExt = QStringLiteral("cst");
  OpenDialog1 = new TFileDialog(TFileDialog::OpenKind);
  OpenDialog1->Title = QStringLiteral("LOAD SETUP");
  OpenDialog1->Filter = QStringLiteral("com-setup (cst)|*.cst|all  (*.*)|*");
  OpenDialog1->DefaultExt = QStringLiteral("cst");
  SaveDialog2 = new TFileDialog(TFileDialog::SaveKind);

  // what assistive technology calls the controls; none of it shows
  Panel2->SetAccessibleSwitch(kDisconnected);
  for (auto [panel, label, off] :
       {std::tuple{Panel4, "Receive", kNormal}, std::tuple{Panel5, "Transmit", kNormal},
        std::tuple{Panel6, "DTR", kLineCleared}, std::tuple{Panel7, "RTS", kLineCleared}}) {
    panel->setAccessibleName(QString::fromLatin1(label));
    panel->SetAccessibleSwitch(off);
  }
  Panel9->setAccessibleName(QStringLiteral("Busy"));
  // a list's name is its entry; its label is the label it points to
  for (auto [label, list] : {std::pair{StaticText4, ComboBox4},
                             {StaticText1, ComboBox1},
                             {StaticText2, ComboBox2},
                             {StaticText3, ComboBox3},
                             {StaticText5, ComboBox5}})
    label->setBuddy(list);
  Edit1->setAccessibleName(QStringLiteral("Rec Timeout"));
  Edit2->setAccessibleName(QStringLiteral("Tran.Timeout"));
  RichEdit1->setAccessibleName(QStringLiteral("RECEIVE"));
  RichEdit2->setAccessibleName(QStringLiteral("Transmit window"));

  // the click handlers; Panel1, Panel3, Panel8 and Panel9 have none
  Panel2->OnClick = [this](QObject* sender) { Panel2Click(sender); };
  Panel4->OnClick = [this](QObject* sender) { Panel4Click(sender); };
  Panel5->OnClick = [this](QObject* sender) { Panel5Click(sender); };
  Panel6->OnClick = [this](QObject* sender) { Panel6Click(sender); };
  Panel7->OnClick = [this](QObject* sender) { Panel7Click(sender); };
  ComboBox1->OnClick = [this](QObject* sender) { ComboBox1Click(sender); };
  ComboBox2->OnClick = [this](QObject* sender) { ComboBox2Click(sender); };
  ComboBox3->OnClick = [this](QObject* sender) { ComboBox3Click(sender); };
  ComboBox5->OnClick = [this](QObject* sender) { ComboBox5Click(sender); };
  ComboBox4->OnChange = [this](QObject* sender) { ComboBox4Change(sender); };
  ComboBox4->OnRefreshTips = [this] { RefreshPortList(); };
  RichEdit2->setToolTip(TransmitWindowTip());
  Panel4->ToolTipText = [this] { return ModeSwitchTip(*Panel4, true); };
  Panel5->ToolTipText = [this] { return ModeSwitchTip(*Panel5, false); };
  Panel6->ToolTipText = [this] { return LineSwitchTip(*Panel6, ModemLine::Dtr); };
  Panel7->ToolTipText = [this] { return LineSwitchTip(*Panel7, ModemLine::Rts); };
  Panel2->ToolTipText = [this] { return ConnectionTip(); };
  Edit1->OnExit = [this](QObject* sender) { Edit1Exit(sender); };
  Edit2->OnExit = [this](QObject* sender) { Edit2Exit(sender); };

  // tab order within the settings panel, then the window's own controls
  QWidget* order[] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5,   Edit1,
                      Edit2,     RichEdit1, RichEdit2, BitBtn2,   RadioButton1};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

namespace {
// A menu bar caption with its Alt key where the system draws the key's underline only while Alt
// is held (Windows); elsewhere the caption exactly as it is, with no underline.
QString MenuCaption(const char* caption, [[maybe_unused]] int key) {
  QString text = QString::fromLatin1(caption);
#ifdef Q_OS_WIN
  text.insert(key, u'&');
#endif
  return text;
}
}  // namespace

void TForm1::BuildMenu() {
  MainMenu1 = menuBar();
  File1 = MainMenu1->addMenu(MenuCaption("File", 0));
  File1->setObjectName(QStringLiteral("File1"));
  ClearREADBuffer1 = File1->addAction(QStringLiteral("Clear READ Buffer"));
  ClearWRITEBuffer1 = File1->addAction(QStringLiteral("Clear WRITE Buffer"));
  N1 = File1->addSeparator();
  LoadSetup1 = File1->addAction(QStringLiteral("Load Setup"));
  SaveSetup1 = File1->addAction(QStringLiteral("Save Setup"));
  N2 = File1->addSeparator();
  Exit1 = File1->addAction(QStringLiteral("Exit"));
  Option1 = MainMenu1->addMenu(MenuCaption("Setup", 0));
  Option1->setObjectName(QStringLiteral("Option1"));
  FontSetup1 = Option1->addAction(QStringLiteral("Font "));
  Help1 = MainMenu1->addAction(MenuCaption("Help", 0));
  // what each entry does, shown as the pointer rests on it
  File1->setToolTipsVisible(true);
  Option1->setToolTipsVisible(true);
  ClearREADBuffer1->setToolTip(
      QStringLiteral("Discard what the port has received and empty the receive window"));
  ClearWRITEBuffer1->setToolTip(
      QStringLiteral("Discard what waits to be sent and empty the transmit window"));
  LoadSetup1->setToolTip(QStringLiteral("Load the font, line settings and switches from a file"));
  SaveSetup1->setToolTip(QStringLiteral("Save the font, line settings and switches to a file"));
  Exit1->setToolTip(QStringLiteral("End the program"));
  FontSetup1->setToolTip(QStringLiteral("The font of the receive and transmit windows"));
  // From the keyboard: Alt alone enters the menu bar where the style has it so (Windows), and
  // F10 opens File as Windows and GTK programs do; Ctrl+O and Ctrl+S load and save a setup. None
  // of it shows in the menus.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this,
          [this] { MainMenu1->setActiveAction(File1->menuAction()); });
  auto* loadKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
  connect(loadKey, &QShortcut::activated, LoadSetup1, &QAction::trigger);
  auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
  connect(saveKey, &QShortcut::activated, SaveSetup1, &QAction::trigger);

  ConnectGuarded(ClearREADBuffer1, [this](QObject* sender) { ClearREADBuffer1Click(sender); });
  ConnectGuarded(ClearWRITEBuffer1, [this](QObject* sender) { ClearWRITEBuffer1Click(sender); });
  ConnectGuarded(LoadSetup1, [this](QObject* sender) { LoadSetup1Click(sender); });
  ConnectGuarded(SaveSetup1, [this](QObject* sender) { SaveSetup1Click(sender); });
  ConnectGuarded(Exit1, [this](QObject* sender) { Exit1Click(sender); });
  ConnectGuarded(FontSetup1, [this](QObject* sender) { FontSetup1Click(sender); });
  ConnectGuarded(Help1, [this](QObject* sender) { Help1Click(sender); });
}

void TForm1::FormCreate(QObject*) {
  if (VC1->Active()) VC1->Close();
  Panel2->SetCaption(kDisconnected);
  Panel4->SetCaption(kNormal);
  Panel5->SetCaption(kNormal);
  FillLineLists();
}

void TForm1::Exit1Click(QObject*) { close(); }

void TForm1::Help1Click(QObject*) {
  hide();
  if (helpWindow_) helpWindow_->show();
}

QMargins TForm1::FrameMargins() const {
  // the window's own reading: the widget's copy is refreshed only by move and resize events
  const QWindow* window = windowHandle();
  return window ? window->frameMargins() : QMargins();
}

QSize TForm1::FrameExtra() const {
  const QMargins frame = FrameMargins();
  return {std::max(frame.left() + frame.right(), 0), std::max(frame.top() + frame.bottom(), 0)};
}

void TForm1::FormResize(QObject*) {
  const QSize extra = FrameExtra();
  int width = this->width() + extra.width();
  int height = this->height() + extra.height();
  // raising the size runs this handler again inside this call; the outer call then lays out for
  // the same final size
  if (height < kMinWindowHeight) resize(this->width(), kMinWindowHeight - extra.height());
  if (width < kMinWindowWidth) resize(kMinWindowWidth - extra.width(), this->height());
  width = std::max(width, kMinWindowWidth);
  height = std::max(height, kMinWindowHeight);
  const WindowLayout layout = ComputeWindowLayout(width, height, BitBtn2->width());
  RichEdit1->setGeometry(layout.receiveLeft, RichEdit1->y(), layout.receiveWidth,
                         layout.receiveHeight);
  RichEdit2->setGeometry(layout.transmitLeft, RichEdit2->y(), layout.transmitWidth,
                         layout.transmitHeight);
  BitBtn2->move(layout.buttonLeft, BitBtn2->y());
  Panel9->move(layout.indicatorLeft, Panel9->y());
}

void TForm1::SetFreeWindow(bool on) {
  if (on == freeWindow_) return;
  freeWindow_ = on;
  if (on) {
    // a window asked to be maximized (Wayland) is let go too
    if (isMaximized()) setWindowState(windowState() & ~Qt::WindowMaximized);
  } else {
    FitToWorkArea();
    WatchFrame();
  }
}

void TForm1::FitToWorkArea() {
  if (freeWindow_) return;                                // moved and sized as the user likes
  if (fitting_ || isMinimized() || !isVisible()) return;  // a fitting during a fitting is dropped
  // A Wayland compositor neither tells a window the work area nor lets it place itself: the
  // maximized state is how a window asks to fill the work area there.
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    if (!isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  QScreen* area = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!area) return;
  const QMargins frame = FrameMargins();
  // a frame of negative size is one the window manager has not settled yet: wait for it
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) return;
  fitting_ = true;
  fittedFrame_ = frame;
  const QRect work = area->availableGeometry();
  // the minimum is part of the target, so a small work area cannot start a tug of war
  const int width = std::max(work.width(), kMinWindowWidth);
  const int height = std::max(work.height(), kMinWindowHeight);
  // the frame goes on the work area; the client area is what the frame leaves of it
  const QRect client(work.x() + frame.left(), work.y() + frame.top(),
                     width - frame.left() - frame.right(), height - frame.top() - frame.bottom());
  if (geometry() != client) setGeometry(client);
  fitting_ = false;
}

void TForm1::WatchFrame() {
  // A window manager decorates a window after it is mapped, and says how wide its frame is only
  // then; Qt raises no event for that. So for a while after each showing, and after the work area
  // changes, the frame is looked at again and the window fitted once more when it changed.
  if (!frameWatch_) {
    frameWatch_ = new QTimer(this);
    frameWatch_->setInterval(50);
    connect(frameWatch_, &QTimer::timeout, this, [this] {
      if (!isVisible() || frameWatchEnd_.hasExpired()) {
        frameWatch_->stop();
        return;
      }
      if (FrameMargins() != fittedFrame_) FitToWorkArea();
    });
  }
  frameWatchEnd_ = QDeadlineTimer(3000);
  frameWatch_->start();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (QScreen* area = screen()) {
    connect(area, &QScreen::availableGeometryChanged, this, &TForm1::FitToWorkArea,
            Qt::UniqueConnection);
    connect(area, &QScreen::availableGeometryChanged, this, &TForm1::WatchFrame,
            Qt::UniqueConnection);
  }
  FitToWorkArea();
  QTimer::singleShot(0, this, &TForm1::FitToWorkArea);
  WatchFrame();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RunGuarded([this] { FormResize(this); });
  if (!fitting_) QTimer::singleShot(0, this, &TForm1::FitToWorkArea);
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // the window cannot be moved (unless free): any move is undone by the next fitting
  if (!fitting_) QTimer::singleShot(0, this, &TForm1::FitToWorkArea);
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !isMinimized())
    QTimer::singleShot(0, this, &TForm1::FitToWorkArea);
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  // the plot stays open for the next start when the program ends with it open
  if (plotWindow_)
    delete plotWindow_->findChild<QObject*>(QStringLiteral("plotCloseWatch"),
                                            Qt::FindDirectChildrenOnly);
  // destroying the component closes the port; close it now so nothing arrives while quitting
  RunGuarded([this] { VC1->Close(); });
  if (receiveLog_) receiveLog_->Stop();
  QCoreApplication::quit();
}
