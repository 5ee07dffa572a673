// The data windows' own commands, beyond the menu bar: what their context menus add below Copy
// and Select All, and the keys that go with them.
#include <QAction>
#include <QMenu>

#include "app/form1.h"
#include "platform/comm/tvacomm.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/receive_view.h"

void TForm1::BuildDataMenus() {
  RichEdit1->SetMenuExtension([this](QMenu& menu) { AddReceiveCommands(menu); });
  RichEdit2->SetMenuExtension([this](QMenu& menu) { AddTransmitCommands(menu); });
}

void TForm1::AddReceiveCommands(QMenu& menu) {
  menu.addSeparator();
  QAction* find = menu.addAction(QStringLiteral("Find…"), RichEdit1, &ReceiveView::ShowFind);
  find->setShortcut(QKeySequence::Find);
  QAction* hexadecimal = menu.addAction(QStringLiteral("Hexadecimal"));
  hexadecimal->setCheckable(true);
  hexadecimal->setChecked(hexadecimal_);
  hexadecimal->setToolTip(QStringLiteral("Num shows each byte received from now on as \" $C6\""));
  connect(hexadecimal, &QAction::toggled, this, [this](bool on) { hexadecimal_ = on; });
  QAction* times = menu.addAction(QStringLiteral("Show Times"));
  times->setCheckable(true);
  times->setChecked(RichEdit1->ShowTimes());
  connect(times, &QAction::toggled, RichEdit1, &ReceiveView::SetShowTimes);
  menu.addSeparator();
  if (Logging()) {
    menu.addAction(QStringLiteral("Stop Logging"), this, &TForm1::StopLogging);
  } else {
    menu.addAction(QStringLiteral("Log to File…"), this, [this] {
      TFileDialog dialog(TFileDialog::SaveKind);
      dialog.Title = QStringLiteral("Log to File");
      dialog.Filter = QStringLiteral("Log files (*.log)|*.log|All files|*");
      dialog.DefaultExt = QStringLiteral("log");
      if (!dialog.Execute(this)) return;
      RunGuarded([&] { LogFromWindow(dialog.FileName); });
    });
  }
  menu.addSeparator();
  QAction* plot = menu.addAction(QStringLiteral("Plot…"));
  plot->setToolTip(QStringLiteral("Plot the numbers in the received lines"));
  ConnectGuarded(plot, [this](QObject*) { ShowPlot(); });
}

void TForm1::AddTransmitCommands(QMenu& menu) {
  menu.addSeparator();
  if (SendingFile()) {
    menu.addAction(QStringLiteral("Stop Sending"), this, &TForm1::StopSendingFile);
    return;
  }
  QAction* send = menu.addAction(QStringLiteral("Send File…"), this, [this] {
    TFileDialog dialog(TFileDialog::OpenKind);
    dialog.Title = QStringLiteral("Send File");
    dialog.Filter = QStringLiteral("All files|*");
    if (!dialog.Execute(this)) return;
    RunGuarded([&] { SendFile(dialog.FileName); });
  });
  send->setEnabled(VC1->Active());
}
