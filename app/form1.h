#pragma once
// The main window: every control of the program, declared in one place. The handlers are defined
// in the folder of their feature (port/form1_port.cpp, data/form1_receive.cpp, ...).
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <cstdint>
#include <memory>
#include <string>

#include "core/code_page.h"
#include "core/setup_lines.h"
#include "core/tfont.h"
#include "platform/comm/serial_backend.h"
#include "platform/ui/transmit_edit.h"  // RichEdit2 is used as the QPlainTextEdit it is

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QString;
class ComboList;
class ExitEdit;
class FontDialog;
class ReceiveLog;
class ReceiveView;
class SwitchPanel;
class TFileDialog;
class TVaComm;

class TForm1;
extern TForm1* Form1;

// The steps that several handlers share: hand a list position to the serial component of Form1.
// A position outside the procedure's range, -1 (65535) included, changes nothing and says nothing.
void ApplyPortNumber();
void ApplyBaudrate(std::uint16_t position);
void ApplyDatabits(std::uint16_t position);
void ApplyStopbits(std::uint16_t position);
void ApplyParity(std::uint16_t position);
// A list's position as the procedures take it: none selected (-1) arrives as 65535.
[[nodiscard]] std::uint16_t ListPosition(const ComboList& list);

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  // backend lets tests put a fake OS path under the serial component; null: the real one.
  // pixelsPerInch is the screen's, read once at start: font sizes in points convert at it.
  // codePage turns bytes into characters and back: the received bytes, the typed text, the
  // setup file's texts.
  explicit TForm1(std::unique_ptr<SerialBackend> backend = nullptr, QWidget* parent = nullptr,
                  int pixelsPerInch = kDesignPixelsPerInch,
                  CodePage codePage = CodePage::Windows1252);
  ~TForm1() override;

  TVaComm* VC1;
  SwitchPanel* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* StaticText1;
  ComboList* ComboBox1;
  QLabel* StaticText2;
  QLabel* StaticText3;
  QLabel* StaticText4;
  QLabel* StaticText5;
  ComboList* ComboBox2;
  ComboList* ComboBox3;
  ComboList* ComboBox4;
  ComboList* ComboBox5;
  QLabel* StaticText6;
  QLabel* StaticText7;
  ExitEdit* Edit1;
  ExitEdit* Edit2;
  SwitchPanel* Panel3;
  SwitchPanel* Panel2;
  QLabel* StaticText9;
  QLabel* StaticText10;
  SwitchPanel* Panel4;
  SwitchPanel* Panel5;
  ReceiveView* RichEdit1;
  TransmitEdit* RichEdit2;
  QPushButton* BitBtn2;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* N1;
  QAction* LoadSetup1;
  QAction* SaveSetup1;
  QAction* N2;
  QAction* Exit1;
  QMenu* Option1;
  QAction* FontSetup1;
  QAction* Help1;
  FontDialog* FontDialog1;
  TFileDialog* SaveDialog1;
  TFileDialog* OpenDialog1;
  SwitchPanel* Panel6;
  SwitchPanel* Panel7;
  TFileDialog* SaveDialog2;
  QAction* ClearREADBuffer1;
  QAction* ClearWRITEBuffer1;
  SwitchPanel* Panel9;
  QLabel* Label3;
  SwitchPanel* Panel8;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;

  void FormCreate(QObject* Sender);
  void Exit1Click(QObject* Sender);
  void FontSetup1Click(QObject* Sender);
  void FontDialog1Apply(QObject* Sender, QWidget* Wnd);
  void SaveSetup1Click(QObject* Sender);
  void LoadSetup1Click(QObject* Sender);
  void Panel4Click(QObject* Sender);
  void Panel2Click(QObject* Sender);
  void Panel6Click(QObject* Sender);
  void Panel7Click(QObject* Sender);
  void Panel5Click(QObject* Sender);
  void BitBtn2Click(QObject* Sender);
  void ClearREADBuffer1Click(QObject* Sender);
  void ClearWRITEBuffer1Click(QObject* Sender);
  void ComboBox1Click(QObject* Sender);
  void ComboBox4Change(QObject* Sender);
  void VC1TxEmpty(QObject* Sender);
  void VC1RxChar(QObject* Sender, int Count);
  void FormResize(QObject* Sender);
  void ComboBox2Click(QObject* Sender);
  void ComboBox3Click(QObject* Sender);
  void ComboBox5Click(QObject* Sender);
  void Edit1Exit(QObject* Sender);
  void Edit2Exit(QObject* Sender);
  void Help1Click(QObject* Sender);

  // The fonts of the two data windows: setting one shows it at once.
  const TFont& ReceiveFont() const { return receiveFont_; }
  void SetReceiveFont(const TFont& font);
  const TFont& TransmitFont() const { return transmitFont_; }
  void SetTransmitFont(const TFont& font);

  // The setup as the controls hold it, and back into the controls (no handler runs).
  [[nodiscard]] TSetupRecord TakeSetup() const;
  void PutSetup(const TSetupRecord& setup);
  int PixelsPerInch() const { return pixelsPerInch_; }
  CodePage TextCodePage() const { return codePage_; }

  // The device went away: the component has closed the port already.
  void VC1HangUp(QObject* Sender, const std::string& message);

  // From the command line: the device the next connect opens, until a pick in the port list (or a
  // loaded setup) replaces it; a file that gets every received byte while connected; a setup file
  // loaded as Load Setup loads the file its dialog names.
  void UseCommandLineDevice(const std::string& path);
  void LogReceivedTo(const QString& fileName);
  void LoadSetupFile(const QString& fileName);

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildControls();
  void BuildMenu();
  void FitToWorkArea();
  void WatchFrame();              // fits again when the window manager's frame turns up or changes
  QMargins FrameMargins() const;  // the window manager's frame around the client area
  QSize FrameExtra() const;       // what the window frame adds to the client size
  void FillLineLists();           // the five lists, each filled, set to its default and applied
  void FillPortTips();
  void NoteConnectResult(int error);  // 0, or why the last connect failed, for the port's tooltip
  void PassSetupOn();
  void ShowTransmitIdle();  // the busy indicator back to "Off"  // hands a loaded setup to the
                            // serial component as the handlers would

  QWidget* client_ = nullptr;
  int pixelsPerInch_;
  CodePage codePage_;
  TFont receiveFont_;
  TFont transmitFont_;
  bool fitting_ = false;
  QMargins fittedFrame_;  // the frame that the last fitting reckoned with
  QTimer* frameWatch_ = nullptr;
  QDeadlineTimer frameWatchEnd_;
  std::string commandLineDevice_;
  int lastConnectError_ = 0;
  ReceiveLog* receiveLog_ = nullptr;
};
