#pragma once
// The main window: every control of the program, declared in one place. The handlers are defined
// in the folder of their feature (port/form1_port.cpp, data/form1_receive.cpp, ...).
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QMargins>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/setup_lines.h"
#include "core/tfont.h"
#include "core/transmit_text.h"
#include "platform/comm/port_directory.h"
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
class CornerMark;
class ExitEdit;
class FileSend;
class FontDialog;
class PlotWindow;
class ReceiveLog;
class ReceiveView;
class SwitchPanel;
class TFileDialog;
class TVaComm;

// The steps that several handlers share: hand a list position to the serial component comm.
// A position outside the procedure's range, -1 (65535) included, changes nothing and says nothing.
void ApplyPortNumber(TVaComm& comm, const ComboList& portList);
void ApplyBaudrate(TVaComm& comm, std::uint16_t position);
void ApplyDatabits(TVaComm& comm, std::uint16_t position);
void ApplyStopbits(TVaComm& comm, std::uint16_t position);
void ApplyParity(TVaComm& comm, std::uint16_t position);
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

  TVaComm* VC1;                // the serial port
  SwitchPanel* Panel1;         // the settings panel across the top
  QLabel* Label1;              // "DTR" beside its switch
  QLabel* Label2;              // "RTS" beside its switch
  QLabel* StaticText1;         // "Baud"
  ComboList* ComboBox1;        // the rate list
  QLabel* StaticText2;         // "Databits"
  QLabel* StaticText3;         // "Stopbits"
  QLabel* StaticText4;         // "Port"
  QLabel* StaticText5;         // "Parity"
  ComboList* ComboBox2;        // the data bits list
  ComboList* ComboBox3;        // the stop bits list
  ComboList* ComboBox4;        // the port list (COM1 ...), a tooltip on each port
  ComboList* ComboBox5;        // the parity list
  QLabel* StaticText6;         // "Rec Timeout"
  QLabel* StaticText7;         // "Tran.Timeout"
  ExitEdit* Edit1;             // the receive time-out field
  ExitEdit* Edit2;             // the transmit time-out field
  SwitchPanel* Panel3;         // the green frame around the connection switch
  SwitchPanel* Panel2;         // the connection switch
  QLabel* StaticText9;         // "Receive" beside the receive mode switch
  QLabel* StaticText10;        // "Transmit" beside the transmit mode switch
  SwitchPanel* Panel4;         // the receive mode switch: bytes shown as they come or inverted
  SwitchPanel* Panel5;         // the transmit mode switch: bytes sent as typed or inverted
  ReceiveView* RichEdit1;      // the receive window
  TransmitEdit* RichEdit2;     // the transmit window
  QPushButton* BitBtn2;        // "TRANSMIT"
  QMenuBar* MainMenu1;         // the menu bar
  QMenu* File1;                // the "File" menu
  QAction* N1;                 // the separator above the setup entries
  QAction* LoadSetup1;         // "Load Setup"
  QAction* SaveSetup1;         // "Save Setup"
  QAction* N2;                 // the separator above "Exit"
  QAction* Exit1;              // "Exit"
  QMenu* Option1;              // the "Setup" menu
  QAction* FontSetup1;         // "Font ", the font dialog
  QAction* Help1;              // "Help": the help window in place of this one
  FontDialog* FontDialog1;     // the font dialog for the two data windows
  TFileDialog* SaveDialog1;    // the dialog of "Save Setup"
  TFileDialog* OpenDialog1;    // the dialog of "Load Setup"
  SwitchPanel* Panel6;         // the DTR switch
  SwitchPanel* Panel7;         // the RTS switch
  TFileDialog* SaveDialog2;    // a save dialog that no command uses
  QAction* ClearREADBuffer1;   // "Clear READ Buffer": the input queue and the receive window
  QAction* ClearWRITEBuffer1;  // "Clear WRITE Buffer": the output queue and the transmit window
  SwitchPanel* Panel9;         // the transmit busy indicator
  QLabel* Label3;              // "RECEIVE" above the receive window
  SwitchPanel* Panel8;         // the frame around the display choice
  QRadioButton* RadioButton1;  // "Char": received bytes shown as characters
  QRadioButton* RadioButton2;  // "Num": received bytes shown as decimal fields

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
  // PutSetup gives a note for each line that names what this machine lacks ("line 11: ...").
  std::vector<std::string> PutSetup(const TSetupRecord& setup);
  int PixelsPerInch() const { return pixelsPerInch_; }
  CodePage TextCodePage() const { return codePage_; }

  // The "Plot" window, made at the first "Plot…" on the receive window's context menu (or by
  // --plot) and fed every received byte from then on; shown and raised.
  void ShowPlot();
  [[nodiscard]] PlotWindow* Plot() const { return plotWindow_; }

  // The window that "Help" shows in place of this one; none until set.
  void SetHelpWindow(QWidget* window) { helpWindow_ = window; }

  // The device went away: the component has closed the port already.
  void VC1HangUp(QObject* Sender, const std::string& message);
  // A connect to a port on another machine has ended; failure: why it did not connect.
  void VC1Opened(QObject* Sender, const std::exception_ptr& failure);

  // From the command line: the device the next connect opens, shown as its own entry of the port
  // list, until a pick of another entry replaces it (a loaded setup does not); a file that gets
  // every received byte while connected; a setup file loaded as Load Setup loads the file its
  // dialog names.
  void UseCommandLineDevice(const std::string& path);
  void LogReceivedTo(const QString& fileName);
  void LoadSetupFile(const QString& fileName);
  // "Log to File…" and "Stop Logging" in the receive window's menu: a log as --log makes, started
  // at once (a refusal is shown then) and told in the RECEIVE label's tooltip.
  void LogFromWindow(const QString& fileName);
  void StopLogging();
  // "Send File…" and "Stop Sending" in the transmit window's menu: a file's bytes raw, a piece
  // after each drained piece, the busy indicator on until the last has gone.
  void SendFile(const QString& fileName);
  void StopSendingFile();
  [[nodiscard]] bool SendingFile() const { return fileSend_ != nullptr; }
  [[nodiscard]] bool Logging() const;
  // Received bytes under "Num" as hexadecimal fields (" $C6") rather than decimal ones.
  void SetHexadecimal(bool on) { hexadecimal_ = on; }
  [[nodiscard]] bool Hexadecimal() const { return hexadecimal_; }

  // After a hang-up, no box: the connection switch waits for the same device (same path, same
  // place in the machine) and connects again with the same settings when it returns.
  void ReconnectAfterHangUp(bool on);

  // Enter in the transmit window sends the line the caret is in with this ending, as TRANSMIT
  // sends it; LineEnd::None: Enter breaks the line, as specified.
  void SetLineEnd(LineEnd end);
  [[nodiscard]] LineEnd LineEnding() const { return lineEnd_; }
  // The flow control, written to an open port at once (a refusal is raised, and the flow control
  // in force stays).
  void SetFlowControl(TVaFlowControl flow);
  // Free: the window moves and sizes as any other. Pinned (the default): it fills the work area.
  void SetFreeWindow(bool on);
  [[nodiscard]] bool FreeWindow() const { return freeWindow_; }
  // The mark in the receive window's corner: the log being written, the file being sent.
  void ShowActivity();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void BuildControls();
  void BuildMenu();
  // The data windows' own commands, in their context menus and keys (data/form1_data_menus.cpp).
  void BuildDataMenus();
  void AddReceiveCommands(QMenu& menu);
  void AddTransmitCommands(QMenu& menu);
  void SendNextPiece();
  void ShowLogTip();
  void FitToWorkArea();
  void WatchFrame();              // fits again when the window manager's frame turns up or changes
  QMargins FrameMargins() const;  // the window manager's frame around the client area
  QSize FrameExtra() const;       // what the window frame adds to the client size
  void FillLineLists();           // the five lists, each filled, set to its default and applied
  // The port list read afresh: COM1 to COM4, every further port, the device from the command line,
  // each with its tooltip; keep (by default the selected entry) stays selected, marked when its
  // port has left.
  // Gives whether keep's port has left.
  bool RefreshPortList(const QString& keep = QString());
  // 0, or why the last connect failed (the error and the system's text for it), for the port's
  // tooltip
  void NoteConnectResult(int error, const std::string& reason = {});
  void PassSetupOn();  // hands a loaded setup to the serial component as the handlers would
  // A pick applied to the component; one that the open port refuses puts the lists back to the
  // line settings in force before the error goes on.
  void ApplyPick(void (*apply)(TVaComm&, std::uint16_t), const ComboList* list);
  void ShowLineInForce();
  // The tooltips that explain a state: the transmit window's "(n)" rule, what a mode switch's
  // caption does, and a line switch's caption beside the line's level read from the port.
  [[nodiscard]] QString TransmitWindowTip() const;
  static QString LineEndCaption(LineEnd end);  // "CR LF" ...
  QString ModeSwitchTip(const SwitchPanel& panel, bool receive) const;
  QString LineSwitchTip(const SwitchPanel& panel, ModemLine line) const;
  void ShowTransmitIdle();             // the busy indicator back to "Off"
  bool SendLine(const QString& line);  // Enter's line to the port; false when it did not go
  LineEnd lineEnd_ = LineEnd::None;
  bool freeWindow_ = false;
  CornerMark* activityMark_ = nullptr;  // in the receive window's corner (ShowActivity)

  QWidget* client_ = nullptr;
  int pixelsPerInch_;
  CodePage codePage_;
  TFont receiveFont_;
  TFont transmitFont_;
  bool fitting_ = false;
  QMargins fittedFrame_;  // the frame that the last fitting reckoned with
  QTimer* frameWatch_ = nullptr;
  QDeadlineTimer frameWatchEnd_;
  std::string commandLineDevice_;  // the command line's device while in force, else empty
  std::string commandLinePath_;    // the command line's device for the whole run
  QString commandLineEntry_;       // the port list's entry that stands for it
  bool reconnect_ = false;
  QTimer* reconnectWatch_ = nullptr;  // runs while waiting for a hung-up device to return
  std::string connectedPath_;         // what the last connect opened, and what it was
  std::optional<DeviceIdentity> connectedIdentity_;
  int reconnectPauseMs_ = 0;   // a network port: the pause before the next try
  bool reconnecting_ = false;  // the connect under way is a try after a hang-up
  // expires once the connection has lasted long enough for the pauses to start short again
  QDeadlineTimer connectionLived_;
  bool unrecognisable_ = false;  // the device that hung up could not be told apart on its return
  void TryReconnect();
  void ShowConnected();
  QString ConnectionTip() const;
  int lastConnectError_ = 0;
  std::string lastConnectReason_;
  QString lastConnectEntry_;  // the port list's entry whose connect failed last
  // whether a click gave a line switch its caption (not the start, nor a loaded setup)
  bool dtrByHand_ = false;
  bool rtsByHand_ = false;
  ReceiveLog* receiveLog_ = nullptr;
  bool hexadecimal_ = false;
  FileSend* fileSend_ = nullptr;
  void FeedPlot(std::string_view bytes, bool invert);
  PlotWindow* plotWindow_ = nullptr;  // a window of its own, deleted with this one
  QWidget* helpWindow_ = nullptr;
};
