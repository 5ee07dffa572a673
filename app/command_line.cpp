#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "core/network_device.h"
#include "platform/os/os.h"
#include "platform/ui/qt_text.h"

namespace {

StartRequest Failure(const QString& line) {
  StartRequest request;
  request.action = StartRequest::Action::Fail;
  request.text = QStringLiteral("serivox: ") + line + u'\n';
  return request;
}

}  // namespace

StartRequest ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serivox, a serial line terminal."));
  // "-platform xcb" as Qt writes its own options; "--connect" as well
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and end."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and end."));
  const QCommandLineOption connect(QStringLiteral("connect"),
                                   QStringLiteral("Connect once the window is shown."));
  const QCommandLineOption log(QStringLiteral("log"),
                               QStringLiteral("Append every received byte, raw, to FILE."),
                               QStringLiteral("FILE"));
  const QCommandLineOption listPorts(
      QStringLiteral("list-ports"),
      QStringLiteral("Print the serial ports (COMn, device, description) and end."));
  QCommandLineOption root(QStringLiteral("root"),
                          QStringLiteral("Look up ports in DIR/sys and DIR/dev."),
                          QStringLiteral("DIR"));
  root.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({help, version, connect, log, listPorts, root});
  // Qt's own window options, taken by QApplication later
  for (const char* name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry",
        "qwindowgeometry", "title", "qwindowtitle", "icon", "qwindowicon", "style", "stylesheet",
        "session", "name", "visual", "qmljsdebugger", "fontengine"}) {
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(
      QStringLiteral("DEVICE|SETUP.cst"),
      QStringLiteral("A device to connect to (a path under /dev, or any character device; "
                     "rfc2217://HOST:PORT or tcp://HOST:PORT for a serial port on another "
                     "machine), or a setup file to load at start."),
      QStringLiteral("[DEVICE | SETUP.cst]"));

  if (!parser.parse(arguments)) return Failure(parser.errorText());
  StartRequest request;
  if (parser.isSet(help)) {
    request.action = StartRequest::Action::Print;
    request.text =
        parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("serivox"));
    return request;
  }
  if (parser.isSet(version)) {
    request.action = StartRequest::Action::Print;
    request.text = QStringLiteral("Serivox " SERIVOX_VERSION "\n");
    return request;
  }
  request.root = parser.value(root);
  if (parser.isSet(listPorts)) {
    if (parser.isSet(connect) || parser.isSet(log) || !parser.positionalArguments().isEmpty())
      return Failure(QStringLiteral("--list-ports takes no other arguments"));
    request.action = StartRequest::Action::ListPorts;
    return request;
  }
  request.connect = parser.isSet(connect);
  request.logFile = parser.value(log);
  if (parser.isSet(log) && request.logFile.isEmpty())
    return Failure(QStringLiteral("--log needs a file name"));
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1)
    return Failure(QStringLiteral("one device or setup file at most, not: ") +
                   positional.join(u' '));
  if (positional.size() == 1) {
    const QString& given = positional.front();
    if (IsNetworkDeviceName(given.toStdString())) {
      if (!ParseNetworkDevice(given.toStdString()))
        return Failure(QStringLiteral("a port on another machine is rfc2217://HOST:PORT or "
                                      "tcp://HOST:PORT (an IPv6 address in brackets), not: ") +
                       given);
      request.device = given;
    } else if (IsDevicePath(EncodeFileName(given)))
      request.device = given;
    else if (IsRegularFile(EncodeFileName(given)))
      request.setupFile = QFileInfo(given).absoluteFilePath();
    else
      return Failure(QStringLiteral("no such device or setup file: ") + given);
  }
  return request;
}
