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

class TForm2 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm2(QWidget* parent = nullptr);

  QMenuBar* MainMenu1;    // the menu bar
  QAction* Exit1;         // "Kilépés": back to the main window
  QMenu* Rajzok1;         // the drawings menu
  QAction* Szintvizsgl1;  // the level tester's drawing
  QAction* Illeszt11;     // the isolated interface's drawing
  QAction* Illeszt21;     // the non-isolated interface's drawing
  QAction* Help1;         // the usage text

  QFrame* Panel1;             // the level tester's panel
  SvgPicture* Image1;         // the level tester's drawing
  QLabel* StaticText4;        // the level tester's title
  QFrame* Panel2;             // the isolated interface's panel
  SvgPicture* Image2;         // the isolated interface's drawing
  QLabel* StaticText5;        // the isolated interface's title
  QFrame* Panel3;             // the non-isolated interface's panel
  SvgPicture* Image3;         // the non-isolated interface's drawing
  QLabel* StaticText6;        // the non-isolated interface's title
  QLabel* StaticText1;        // the first introduction line
  QLabel* StaticText2;        // the second introduction line
  QLabel* StaticText3;        // the third introduction line, pointing at the drawings
  QPlainTextEdit* RichEdit1;  // the usage text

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
