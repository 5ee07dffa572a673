#pragma once
// The help window: usage text and three wiring drawings; hidden and shown, never destroyed.
// What it shows is which of its controls are visible. The controls are placed only when a menu
// item is chosen, inside the client area; resizing the window leaves them where they are, and the
// window then scrolls horizontally to reach what overhangs its right edge.
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <QSize>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
class SvgPicture;

class TForm2;
extern TForm2* Form2;

class TForm2 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm2(QWidget* parent = nullptr);

  QMenuBar* MainMenu1;
  QAction* Exit1;
  QMenu* Rajzok1;
  QAction* Szintvizsgl1;
  QAction* Illeszt11;
  QAction* Illeszt21;
  QAction* Help1;

  QFrame* Panel1;
  SvgPicture* Image1;
  QLabel* StaticText4;
  QFrame* Panel2;
  SvgPicture* Image2;
  QLabel* StaticText5;
  QFrame* Panel3;
  SvgPicture* Image3;
  QLabel* StaticText6;
  QLabel* StaticText1;
  QLabel* StaticText2;
  QLabel* StaticText3;
  QPlainTextEdit* RichEdit1;

  void Exit1Click(QObject* Sender);
  void Szintvizsgl1Click(QObject* Sender);
  void Illeszt11Click(QObject* Sender);
  void Illeszt21Click(QObject* Sender);
  void Help1Click(QObject* Sender);

  // The window that leaving this one shows again (the main window); none until set.
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  // The parent of the panels, the intro lines and the usage text, scrolled inside the client area.
  QWidget* ClientWidget() const { return client_; }
  // The client area under the menu bar, as it is when nothing overhangs it.
  QSize ClientSize() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenu();
  void BuildControls();
  void ShowDrawing(QFrame* panel, SvgPicture* image, QLabel* title, int imageLeft, int imageTop);
  void FitClientWidget();
  QWidget* MainWindow() const;
  bool IsRestored() const;    // neither maximized, minimized nor full screen
  void PlaceRestored();       // the laid-out bounds for the frame around the client area
  void WatchRestoredFrame();  // places the window again when the window manager's frame changes

  QScrollArea* scroller_ = nullptr;
  QWidget* client_ = nullptr;
  QWidget* mainWindow_ = nullptr;
  QMargins placedFrame_;  // the frame that the last placing reckoned with
  QTimer* frameWatch_ = nullptr;
  QDeadlineTimer frameWatchEnd_;
};
