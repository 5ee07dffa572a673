#include "app/app_start.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/form1.h"
#include "app/kept_choices.h"
#include "app/link_test_run.h"
#include "core/line_tables.h"
#include "core/network_device.h"
#include "core/tfont.h"
#include "help/u_help.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/tvacomm.h"
#include "platform/os/os.h"
#include "platform/ui/combo_list.h"
#include "platform/ui/error_guard.h"
#include "platform/ui/qt_font.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/receive_view.h"
#include "platform/ui/switch_panel.h"

namespace {

int ListPorts(const StartRequest& request) {
  const std::vector<SerialPortInfo> ports = MakePortDirectory(EncodeFileName(request.root))->List();
  // an empty standard output would look like a failure; the machine merely has no port
  if (ports.empty()) std::fputs("no serial ports found\n", stderr);
  for (const SerialPortInfo& port : ports)
    std::printf("%s\t%s\t%s\n", port.comName.c_str(), port.device.c_str(),
                port.description.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// What a setup load may change, so that a failed load at start can leave the start state.
class StartState {
public:
  explicit StartState(TForm1* form)
      : form_(form),
        setup_(form->TakeSetup()),
        deviceName_(form->VC1->DeviceName),
        portNum_(form->VC1->PortNum),
        readTimeout_(form->VC1->ReadTimeout),
        writeTimeout_(form->VC1->WriteTimeout),
        baudrate_(form->VC1->Baudrate()),
        databits_(form->VC1->Databits()),
        stopbits_(form->VC1->Stopbits()),
        parity_(form->VC1->Parity()) {}
  void Restore() const {
    form_->PutSetup(setup_);
    TVaComm* comm = form_->VC1;
    comm->DeviceName = deviceName_;
    comm->PortNum = portNum_;
    comm->ReadTimeout = readTimeout_;
    comm->WriteTimeout = writeTimeout_;
    comm->SetBaudrate(baudrate_);
    comm->SetDatabits(databits_);
    comm->SetStopbits(stopbits_);
    comm->SetParity(parity_);
  }

private:
  TForm1* form_;
  TSetupRecord setup_;
  std::string deviceName_;
  int portNum_, readTimeout_, writeTimeout_;
  TVaBaudrate baudrate_;
  TVaDatabits databits_;
  TVaStopbits stopbits_;
  TVaParity parity_;
};

}  // namespace

void ApplyStartChoices(TForm1& form, const StartRequest& request, const KeptChoices& kept) {
  // a raw TCP port carries no flow control: a kept one waits for another port
  const NetworkDeviceKind* kind = NetworkDeviceKindOf(request.device.toStdString());
  const bool carriesFlow = !kind || kind->protocol != NetworkProtocol::RawTcp;
  form.VC1->FlowControl =
      request.flowGiven ? request.flow : (carriesFlow ? kept.flow.value_or(fcNone) : fcNone);
  form.SetLineEnd(request.lineEnd.value_or(kept.lineEnd.value_or(LineEnd::None)));
  form.SetFreeWindow(request.freeWindow || kept.freeWindow.value_or(false));
  if (request.times || kept.times.value_or(false)) form.RichEdit1->SetShowTimes(true);
}

int RunSerivox(int argc, char** argv) {
  QStringList arguments;
  // file and device names as the file system holds them, whatever bytes they are
  for (int i = 0; i < argc; ++i) arguments << DecodeFileName(argv[i]);
  const StartRequest request = ParseCommandLine(arguments);
  if (request.action != StartRequest::Action::OpenWindow) UseParentConsole();
  switch (request.action) {
    case StartRequest::Action::Print:
      std::fputs(request.text.toLocal8Bit().constData(), stdout);
      return 0;
    case StartRequest::Action::Fail:
      std::fputs(EncodeFileName(request.text).c_str(), stderr);  // a name quoted byte for byte
      return 2;
    case StartRequest::Action::ListPorts: return ListPorts(request);
    case StartRequest::Action::LinkTest: return RunLinkTest(argc, argv, request);
    case StartRequest::Action::OpenWindow: break;
  }

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program
  QGuiApplication::setDesktopFileName(QStringLiteral("org.serivox.Serivox"));  // its desktop entry
  InstallFontSubstitutions();
  int pixelsPerInch = kDesignPixelsPerInch;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    pixelsPerInch = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));

  // the character type's locale as the environment names it, by the usual precedence
  const char* locale = "";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  if (request.baudrate > 0) (void)OfferBaudrate(request.baudrate);  // before the list is filled
  // a system with a code page of its own (Windows) names it; elsewhere the locale tells
  const unsigned ansiCodePage = SystemAnsiCodePage();
  const CodePage codePage =
      ansiCodePage != 0 ? CodePageOfAnsiCodePage(ansiCodePage) : CodePageOfLocale(locale);
  auto* mainWindow = new TForm1(nullptr, nullptr, pixelsPerInch, codePage);
  auto* helpWindow = new TForm2();
  helpWindow->SetMainWindow(mainWindow);
  mainWindow->SetHelpWindow(helpWindow);
  if (!request.root.isEmpty())
    mainWindow->VC1->SetPorts(MakePortDirectory(EncodeFileName(request.root)));
  if (!request.device.isEmpty()) mainWindow->UseCommandLineDevice(EncodeFileName(request.device));
  const KeptChoices kept = ReadKeptChoices();
  ApplyStartChoices(*mainWindow, request, kept);
  if (const auto position = BaudPositionOf(request.baudrate)) {
    mainWindow->ComboBox1->SetItemIndex(*position);
    RunGuarded([mainWindow] { mainWindow->ComboBox1Click(mainWindow->ComboBox1); });
  }
  if (!request.logFile.isEmpty()) mainWindow->LogReceivedTo(request.logFile);
  mainWindow->SetHexadecimal(request.hexadecimal);
  mainWindow->ReconnectAfterHangUp(request.reconnect);
  // the system's request to end (SIGTERM, SIGINT, SIGHUP) ends the program as "Exit" does, so
  // the port and its lock file are released and the receive log is written out
  CallOnEndRequest(mainWindow, [mainWindow] { mainWindow->close(); });
  mainWindow->show();
  if (request.plot || kept.plot.value_or(false)) mainWindow->ShowPlot();
  if (!request.setupFile.isEmpty() || request.connect) {
    QTimer::singleShot(0, mainWindow, [mainWindow, request] {
      if (!request.setupFile.isEmpty()) {
        RunGuarded([&] {
          const StartState start(mainWindow);
          try {
            mainWindow->LoadSetupFile(request.setupFile);
          } catch (...) {
            start.Restore();
            throw;
          }
        });
      }
      if (request.connect)
        RunGuarded([mainWindow] { mainWindow->Panel2Click(mainWindow->Panel2); });
    });
  }
  const int result = QApplication::exec();
  delete helpWindow;
  delete mainWindow;  // closes the port if it is still open
  return result;
}
