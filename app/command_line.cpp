/*
 * Turns the program's argument list into one StartRequest, or into a Fail request holding a
 * one-line message, without opening a window or a port. Every option is declared to Qt's parser
 * first, since an undeclared one makes the parse fail. The answers then come in a fixed order:
 * help, version, the port list, the link test's own limits, the remaining option values, and last
 * the device and setup file. The first fault found ends the work. The flow control has to be read
 * before the device, because the device check compares the two.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "core/line_tables.h"
#include "core/network_device.h"
#include "core/transmit_text.h"
#include "platform/os/os.h"
#include "platform/ui/qt_text.h"

namespace {

// Starts from a fresh request, so nothing already read from the command line travels with a
// failure. The caller passes the bare message; the program's name and the line break are added
// here.
StartRequest Failure(const QString& line) {
  StartRequest request;
  request.action = StartRequest::Action::Fail;
  request.text = QStringLiteral("serivox: ") + line + u'\n';
  return request;
}

// Qt cuts an argument's name at the options' column ("DEVICE|SETUP.c" over "st"): the arguments
// get a column of their own, as wide as their name, with the text wrapped beside it.
QString HelpText(const QCommandLineParser& parser, const QString& name, const QString& text) {
  // The widest line the wrapped text may reach, counted with its indent.
  constexpr qsizetype kLineWidth = 79;
  QString help = parser.helpText();
  help.replace(QStringLiteral("<executable_name>"), QStringLiteral("serivox"));
  // Qt writes the arguments section last, so cutting at its heading drops only Qt's own layout of
  // it. The heading exists because the positional argument is added to the parser before this is
  // called.
  help.truncate(help.indexOf(QStringLiteral("Arguments:\n")));
  help += QStringLiteral("Arguments:\n");
  // Two spaces before the name and two after it: "DEVICE | SETUP.cst" has 18 characters, so
  // continuation lines start after 22 spaces and leave 57 for text.
  const QString indent(name.size() + 4, u' ');
  QString line = QStringLiteral("  ") + name + QStringLiteral("  ");
  qsizetype wordsInLine = 0;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    // The 1 is the space that would go before the word. A line without words is never broken, so a
    // word too long for the column stands on a line of its own rather than leaving an empty one
    // before it.
    if (wordsInLine > 0 && line.size() + 1 + word.size() > kLineWidth) {
      help += line + u'\n';
      line = indent;
      wordsInLine = 0;
    }
    // The first word gets no space of its own, as the line already ends in the name's gap or the
    // indent.
    line += (wordsInLine++ > 0 ? QStringLiteral(" ") : QString()) + word;
  }
  // The loop writes a line out only when the next word overflows it, so the last line is still
  // pending here.
  return help + line + u'\n' + QStringLiteral(R"(
In the window:
  Receive window, right-click: Find... (Ctrl+F anywhere in the window; Enter
    finds the next, Shift+Enter the previous, Escape closes), Hexadecimal,
    Show Times, Log to File... or Stop Logging, Plot..., Free Window.
    Ctrl+A selects all, Ctrl+C copies (with each line's time while shown).
  Transmit window, right-click: Line End (None, CR, LF, CR LF), Flow Control
    (None, RTS/CTS, XON/XOFF), Send File... or Stop Sending.
    Ctrl+Enter sends the text, as TRANSMIT does; with a line end, Enter sends
    the line the caret is in and Shift+Enter starts a new line. Ctrl+Up and
    Ctrl+Down step through the texts sent before.
  Plot window: Space pauses, Ctrl+S saves the samples as CSV, the wheel zooms,
    a drag pans, a double-click goes back to live.
  Show Times, Line End, Flow Control, an open Plot window and Free Window, when
  chosen in the window, are kept for the next start in serivox/serivox.ini in
  the user's configuration folder; a choice on the command line holds for its
  run only.
)");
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
  const QCommandLineOption reconnect(
      QStringLiteral("reconnect"),
      QStringLiteral("After a hang-up, wait for the same device and connect again."));
  const QCommandLineOption baud(
      QStringLiteral("baud"),
      QStringLiteral("Start at RATE bits per second; a rate the list lacks is added to it."),
      QStringLiteral("RATE"));
  const QCommandLineOption flow(
      QStringLiteral("flow"),
      QStringLiteral("Flow control: none (the default), rtscts (the RTS and CTS lines; RTS is then "
                     "the driver's, not the switch's) or xonxoff (the characters XON and XOFF)."),
      QStringLiteral("MODE"));
  const QCommandLineOption hex(
      QStringLiteral("hex"),
      QStringLiteral(
          "Num shows each received byte in hexadecimal (\" $C6\") rather than decimal."));
  const QCommandLineOption times(
      QStringLiteral("times"),
      QStringLiteral("Show the time each received line arrived (HH:MM:SS.mmm) before it."));
  const QCommandLineOption plot(
      QStringLiteral("plot"),
      QStringLiteral("Show the Plot window: the numbers in the received lines, drawn live."));
  const QCommandLineOption lineEnd(
      QStringLiteral("line-end"),
      QStringLiteral("Enter in the transmit window sends the line the caret is in, then END: none "
                     "(the default: Enter starts a new line), cr, lf or crlf; Shift+Enter then "
                     "starts a new line."),
      QStringLiteral("END"));
  const QCommandLineOption freeWindow(
      QStringLiteral("free-window"),
      QStringLiteral("Let the main window be moved and sized as any other, rather than fill the "
                     "work area."));
  const QCommandLineOption listPorts(
      QStringLiteral("list-ports"),
      QStringLiteral("Print the serial ports (COMn, device, description) and end."));
  const QCommandLineOption linkTest(
      QStringLiteral("link-test"),
      QStringLiteral("Without a window: send a test pattern through DEVICE for SECONDS and check "
                     "what comes back (a loopback plug, or a device that echoes); print the "
                     "result and end with 0 when nothing was wrong or lost, else 1."),
      QStringLiteral("SECONDS"));
  const QCommandLineOption linkSweep(
      QStringLiteral("link-sweep"),
      QStringLiteral("With --link-test: test at each listed rate from --baud (or the setup's) "
                     "upwards, and name the fastest that had no error."));
  // Not const, unlike the options above, because its flags are changed after construction. Hidden
  // from the help, it is parsed like the others.
  QCommandLineOption root(QStringLiteral("root"),
                          QStringLiteral("Look up ports in DIR/sys and DIR/dev."),
                          QStringLiteral("DIR"));
  root.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({help, version, connect, reconnect, log, baud, flow, hex, times, plot, lineEnd,
                     freeWindow, listPorts, linkTest, linkSweep, root});
  // Qt's own window options, taken by QApplication later
  for (const char* name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "geometry",
        "qwindowgeometry", "title", "qwindowtitle", "icon", "qwindowicon", "style", "stylesheet",
        "session", "name", "visual", "qmljsdebugger", "fontengine"}) {
    // The value name tells the parser that the next argument belongs to the option. Without it,
    // "xcb" in "-platform xcb" would be left over as a positional argument and refused as neither
    // device nor setup file.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  // These take no value. Declared with one, "-sync DEVICE" would swallow the device.
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  // Name and text are kept in variables because both the parser and HelpText need the same
  // wording.
  const QString argumentName = QStringLiteral("DEVICE | SETUP.cst");
  const QString argumentText =
      QStringLiteral("A device to connect to (") + QString::fromLatin1(LocalDeviceHelp()) +
      QStringLiteral("; ") + QString::fromStdString(NetworkDeviceForms()) +
      QStringLiteral(
          " for a serial port on another machine), or a setup file to load at start, or both: "
          "the setup is loaded, then the device is the one the connect opens.");
  parser.addPositionalArgument(argumentName, argumentText, u'[' + argumentName + u']');

  // parse() only reports a fault, where process() would print and end the program itself; here the
  // caller decides how to end. Unknown options and missing values stop here, even beside --help.
  if (!parser.parse(arguments)) return Failure(parser.errorText());
  StartRequest request;
  // Answered before any value is checked, so --help works beside a bad --baud or an unknown
  // device.
  if (parser.isSet(help)) {
    request.action = StartRequest::Action::Print;
    request.text = HelpText(parser, argumentName, argumentText);
    return request;
  }
  if (parser.isSet(version)) {
    request.action = StartRequest::Action::Print;
    // SERIVOX_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time.
    request.text = QStringLiteral("Serivox " SERIVOX_VERSION "\n");
    return request;
  }
  // Read ahead of the port list, which returns early and still needs it. Empty when not given.
  request.root = parser.value(root);
  if (parser.isSet(listPorts)) {
    // --root is left out of this test on purpose: it decides where the listed ports are looked up.
    if (parser.isSet(connect) || parser.isSet(reconnect) || parser.isSet(log) ||
        parser.isSet(baud) || parser.isSet(flow) || parser.isSet(hex) || parser.isSet(times) ||
        parser.isSet(plot) || parser.isSet(lineEnd) || parser.isSet(freeWindow) ||
        parser.isSet(linkTest) || parser.isSet(linkSweep) ||
        !parser.positionalArguments().isEmpty())
      return Failure(QStringLiteral("--list-ports takes no other arguments"));
    request.action = StartRequest::Action::ListPorts;
    return request;
  }
  // Without this check a lone --link-sweep would be dropped silently, as the sweep is read only
  // inside the link test branch.
  if (parser.isSet(linkSweep) && !parser.isSet(linkTest))
    return Failure(QStringLiteral("--link-sweep goes with --link-test SECONDS"));
  if (parser.isSet(linkTest)) {
    if (parser.isSet(connect) || parser.isSet(reconnect) || parser.isSet(log) ||
        parser.isSet(hex) || parser.isSet(times) || parser.isSet(plot) || parser.isSet(lineEnd) ||
        parser.isSet(freeWindow))
      return Failure(QStringLiteral(
          "--link-test takes a device, a setup file, --baud, --flow and --link-sweep only"));
    bool ok = false;
    request.linkSeconds = parser.value(linkTest).toDouble(&ok);
    // Written as a negated range so that "nan", which fails every comparison, is refused too. 0.5
    // and 86400 pass; 0 and 86401 do not.
    if (!ok || !(request.linkSeconds > 0 && request.linkSeconds <= 86400))
      return Failure(QStringLiteral("--link-test needs a time in seconds, more than 0, not: ") +
                     parser.value(linkTest));
    request.linkSweep = parser.isSet(linkSweep);
    // No return here: the link test goes on through the shared checks of rate, flow control,
    // device and setup file below.
    request.action = StartRequest::Action::LinkTest;
  }
  request.connect = parser.isSet(connect);
  request.reconnect = parser.isSet(reconnect);
  request.hexadecimal = parser.isSet(hex);
  request.times = parser.isSet(times);
  request.plot = parser.isSet(plot);
  request.logFile = parser.value(log);
  // An option not given and one given an empty value both read as an empty string; isSet tells
  // them apart.
  if (parser.isSet(log) && request.logFile.isEmpty())
    return Failure(QStringLiteral("--log needs a file name"));
  if (parser.isSet(baud)) {
    const QString rate = parser.value(baud);
    bool ok = !rate.isEmpty();
    // Digits only, because toInt alone would also take a sign, as in "+9600".
    for (const QChar digit : rate) ok = ok && digit >= u'0' && digit <= u'9';
    // toInt clears ok when the number exceeds an int, so 99999999999 is refused although it is all
    // digits. An empty rate never gets that far.
    request.baudrate = ok ? rate.toInt(&ok) : 0;
    if (!ok || request.baudrate < kLowestAddedBaudrate)
      return Failure(QStringLiteral("--baud needs a rate in bits per second, ") +
                     QString::number(kLowestAddedBaudrate) + QStringLiteral(" or more, not: ") +
                     rate);
  }
  if (parser.isSet(flow)) {
    const QString mode = parser.value(flow);
    const std::optional<TVaFlowControl> named = FlowControlNamed(mode.toStdString());
    if (!named) return Failure(QStringLiteral("--flow is none, rtscts or xonxoff, not: ") + mode);
    request.flow = *named;
    // fcNone is also the default, so the value alone cannot show that "--flow none" was asked for.
    // ApplyStartChoices needs to know, as a given mode overrides the kept one.
    request.flowGiven = true;
  }
  if (parser.isSet(lineEnd)) {
    const QString end = parser.value(lineEnd);
    request.lineEnd = LineEndNamed(end.toStdString());
    // An unknown name leaves the optional empty, just as an option not given does, so the test
    // belongs inside this branch.
    if (!request.lineEnd)
      return Failure(QStringLiteral("--line-end is none, cr, lf or crlf, not: ") + end);
  }
  request.freeWindow = parser.isSet(freeWindow);
  // a device and a setup file, one of each at most, in either order: the setup is loaded, then
  // the device is the one the connect opens
  const QStringList positional = parser.positionalArguments();
  // Catches three or more; two of the same kind are caught in the loop.
  if (positional.size() > 2)
    return Failure(QStringLiteral("one device and one setup file at most, not: ") +
                   positional.join(u' '));
  for (const QString& given : positional) {
    const bool network = IsNetworkDeviceName(given.toStdString());
    // A name in network form that does not parse fails at once, with the accepted forms in the
    // message, and is never tried as a file.
    if (network && !ParseNetworkDevice(given.toStdString()))
      return Failure(QStringLiteral("a port on another machine is ") +
                     QString::fromStdString(NetworkDeviceForms()) +
                     QStringLiteral(" (an IPv6 address in brackets), not: ") + given);
    if (network || IsDevicePath(EncodeFileName(given))) {
      if (!request.device.isEmpty())
        return Failure(QStringLiteral("one device at most, not: ") + positional.join(u' '));
      // the bytes alone carry no flow control
      const NetworkDeviceKind* kind = NetworkDeviceKindOf(given.toStdString());
      // kind is null for a name of no network kind, which passes. With a raw TCP port "--flow
      // rtscts" fails but "--flow none" passes; a kept flow control is not looked at here but in
      // ApplyStartChoices.
      if (kind && kind->protocol == NetworkProtocol::RawTcp && request.flow != fcNone)
        return Failure(
            QStringLiteral("--flow ") + QString::fromLatin1(FlowControlName(request.flow)) +
            QStringLiteral(" needs a port that carries flow control; ") +
            QString::fromLatin1(kind->scheme) + QStringLiteral(" carries none: ") + given);
      request.device = given;
    } else if (IsRegularFile(EncodeFileName(given))) {
      if (!request.setupFile.isEmpty())
        return Failure(QStringLiteral("one setup file at most, not: ") + positional.join(u' '));
      // Made absolute now, so the later load does not depend on the working directory at that
      // time.
      request.setupFile = QFileInfo(given).absoluteFilePath();
    } else {
      return Failure(QStringLiteral("no such device or setup file: ") + given);
    }
  }
  // Known only after the loop; a setup file alone does not meet it.
  if (request.action == StartRequest::Action::LinkTest && request.device.isEmpty())
    return Failure(QStringLiteral("--link-test needs a device"));
  return request;
}
