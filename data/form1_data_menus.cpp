// The data windows' own commands, beyond the menu bar: what their context menus add below Copy
// and Select All, and the keys that go with them.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <utility>

#include "app/form1.h"
#include "app/kept_choices.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/receive_view.h"

// Only hands the two windows a callback each. The entries are made when a callback runs, so ticks,
// enabled states and the choice between a start and a stop entry come from the form's state at
// that moment.
void TForm1::BuildDataMenus() {
  RichEdit1->SetMenuExtension([this](QMenu& menu) { AddReceiveCommands(menu); });
  RichEdit2->SetMenuExtension([this](QMenu& menu) { AddTransmitCommands(menu); });
}

// Builds its entries from the present state and does not update them later: a menu filled before a
// log was started would still offer to start one.
void TForm1::AddReceiveCommands(QMenu& menu) {
  menu.setToolTipsVisible(true);
  menu.addSeparator();
  QAction* find = menu.addAction(QStringLiteral("Find…"), RichEdit1, &ReceiveView::ShowFind);
  find->setShortcut(QKeySequence::Find);
  find->setToolTip(
      QStringLiteral("Find a text in what the window shows (Ctrl+F anywhere in the "
                     "window; Enter: next, Shift+Enter: previous)"));
  QAction* hexadecimal = menu.addAction(QStringLiteral("Hexadecimal"));
  hexadecimal->setCheckable(true);
  // Ticked before the handler is connected: setChecked emits toggled when it changes the tick, and
  // building the menu must not count as a choice of the user's. The same order holds for the other
  // ticked entries below.
  hexadecimal->setChecked(hexadecimal_);
  hexadecimal->setToolTip(QStringLiteral("Num shows each byte received from now on as \" $C6\""));
  // VC1RxChar reads this field once at the start of each run, and it matters only while
  // RadioButton1 is unchecked. Nothing is kept for the next start here, unlike the entries for
  // times and the free window.
  connect(hexadecimal, &QAction::toggled, this, [this](bool on) { hexadecimal_ = on; });
  QAction* times = menu.addAction(QStringLiteral("Show Times"));
  times->setCheckable(true);
  times->setChecked(RichEdit1->ShowTimes());
  times->setToolTip(
      QStringLiteral("Each received line shows the time its first byte arrived "
                     "(kept for the next start)"));
  connect(times, &QAction::toggled, this, [this](bool on) {
    // VC1RxChar asks the window for this setting and passes ReceiveText::NoTime while it is off,
    // so bytes that arrived before the tick were handed over without a time.
    RichEdit1->SetShowTimes(on);
    KeepTimes(on);
  });
  menu.addSeparator();
  // False also for a log that has failed, although receiveLog_ still points to it. The menu then
  // offers a new log, and LogReceivedTo deletes the failed one first.
  if (Logging()) {
    QAction* stop = menu.addAction(QStringLiteral("Stop Logging"), this, &TForm1::StopLogging);
    stop->setToolTip(QStringLiteral("Stop appending the received bytes to the log"));
  } else {
    QAction* log = menu.addAction(QStringLiteral("Log to File…"), this, [this] {
      TFileDialog dialog(TFileDialog::SaveKind);
      dialog.Title = QStringLiteral("Log to File");
      dialog.Filter = QStringLiteral("Log files (*.log)|*.log|All files|*");
      dialog.DefaultExt = QStringLiteral("log");
      // A cancelled dialog ends here, before anything about logging has changed.
      if (!dialog.Execute(this)) return;
      // LogFromWindow throws when the log cannot start, after it has removed that log again. The
      // exception has to be caught inside this handler, since it must not travel up through Qt's
      // signal dispatch.
      RunGuarded([&] { LogFromWindow(dialog.FileName); });
    });
    log->setToolTip(QStringLiteral("Append every received byte, raw, to a file"));
  }
  menu.addSeparator();
  QAction* plot = menu.addAction(QStringLiteral("Plot…"));
  plot->setToolTip(
      QStringLiteral("Plot the numbers in the received lines (kept open for the next "
                     "start)"));
  // The choice is kept only after ShowPlot has returned, so a plot that failed to open is not
  // asked for at the next start. PlotCloseWatch keeps the opposite when the user closes the
  // window.
  ConnectGuarded(plot, [this](QObject*) {
    ShowPlot();
    KeepPlot(true);
  });
  QAction* free = menu.addAction(QStringLiteral("Free Window"));
  free->setCheckable(true);
  free->setChecked(freeWindow_);
  free->setToolTip(
      QStringLiteral("Let the main window be moved and sized as any other; unticked, "
                     "it fills the work area (kept for the next start)"));
  connect(free, &QAction::toggled, this, [this](bool on) {
    SetFreeWindow(on);
    KeepFreeWindow(on);
  });
}

void TForm1::AddTransmitCommands(QMenu& menu) {
  menu.setToolTipsVisible(true);
  menu.addSeparator();
  QMenu* ends = menu.addMenu(QStringLiteral("Line End"));
  ends->setToolTipsVisible(true);
  ends->setToolTip(QStringLiteral("What Enter sends after the line the caret is in"));
  // An action group is exclusive by default, so ticking one line end unticks the one before. Its
  // parent is the submenu, and it is deleted with it.
  auto* endGroup = new QActionGroup(ends);
  for (const LineEnd end : {LineEnd::None, LineEnd::Cr, LineEnd::Lf, LineEnd::CrLf}) {
    QAction* item = ends->addAction(LineEndCaption(end));
    item->setCheckable(true);
    item->setChecked(end == lineEnd_);
    item->setActionGroup(endGroup);
    item->setToolTip(end == LineEnd::None
                         ? QStringLiteral("Enter starts a new line; TRANSMIT sends the text")
                         : QStringLiteral("Enter sends the line, then ") + LineEndCaption(end) +
                               QStringLiteral("; Shift+Enter starts a new line"));
    // triggered, not toggled: in an exclusive group toggled fires for the item losing its tick as
    // well, and that one would set the old line end again. The loop variable is captured by value
    // because the handler runs long after the loop.
    connect(item, &QAction::triggered, this, [this, end] {
      SetLineEnd(end);
      KeepLineEnd(end);
    });
  }
  QMenu* flows = menu.addMenu(QStringLiteral("Flow Control"));
  flows->setToolTipsVisible(true);
  flows->setToolTip(QStringLiteral("Flow control, applied at once, also while connected"));
  auto* flowGroup = new QActionGroup(flows);
  const std::pair<TVaFlowControl, QString> flowItems[] = {{fcNone, QStringLiteral("None")},
                                                          {fcRtsCts, QStringLiteral("RTS/CTS")},
                                                          {fcXonXoff, QStringLiteral("XON/XOFF")}};
  for (const auto& [flow, caption] : flowItems) {
    QAction* item = flows->addAction(caption);
    item->setCheckable(true);
    // The tick comes from the port itself, so after a change that the port refused, the next menu
    // shows what is really in force. A value outside the three listed would leave all of them
    // unticked.
    item->setChecked(flow == VC1->FlowControl);
    item->setActionGroup(flowGroup);
    item->setToolTip(flow == fcNone     ? QStringLiteral("No flow control")
                     : flow == fcRtsCts ? QStringLiteral("The RTS and CTS lines; RTS is then the "
                                                         "driver's, not the switch's")
                                        : QStringLiteral("The characters XON (17) and XOFF (19), "
                                                         "taken by the driver and not shown"));
    // The capture is written out as flow = flow because a structured binding cannot be captured by
    // its bare name before C++20.
    connect(item, &QAction::triggered, this, [this, flow = flow] {
      RunGuarded([&] {
        SetFlowControl(flow);
        KeepFlowControl(flow);  // only once the port took it
      });
    });
  }
  menu.addSeparator();
  // One file at a time: while one is going, the stop entry takes the place of Send File…, and
  // SendFile itself ignores a call made meanwhile.
  if (SendingFile()) {
    QAction* stop = menu.addAction(QStringLiteral("Stop Sending"), this, &TForm1::StopSendingFile);
    stop->setToolTip(QStringLiteral("Stop sending the file; what has gone stays sent"));
    return;
  }
  QAction* send = menu.addAction(QStringLiteral("Send File…"), this, [this] {
    TFileDialog dialog(TFileDialog::OpenKind);
    dialog.Title = QStringLiteral("Send File");
    dialog.Filter = QStringLiteral("All files|*");
    if (!dialog.Execute(this)) return;
    // The port may have closed while the dialog was open, so SendFile checks it again and then
    // does nothing. A file that cannot be opened makes it throw, which RunGuarded handles.
    RunGuarded([&] { SendFile(dialog.FileName); });
  });
  // Judged when the menu is built; the entry does not follow a later connect or disconnect.
  send->setEnabled(VC1->Active());
  send->setToolTip(
      QStringLiteral("Send a file's bytes raw, without the \"(n)\" rule (while "
                     "connected)"));
}
