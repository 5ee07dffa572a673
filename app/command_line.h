#pragma once
// The command line: serivox [--connect] [--log FILE] [--baud RATE] [--flow MODE] [--hex] [--times]
// [--plot] [--line-end END] [--free-window] [SETUP.cst] [DEVICE], serivox --list-ports,
// serivox --link-test SECONDS [--link-sweep] [--baud RATE] [--flow MODE] [SETUP.cst] DEVICE. Read
// before any window exists; without arguments the program starts as it always has.
#include <QString>
#include <QStringList>

#include <optional>

#include "core/line_tables.h"
#include "core/transmit_text.h"

struct StartRequest {
  enum class Action {
    OpenWindow,  // the program as usual, with what the fields below add
    ListPorts,   // print the port list and end
    Print,       // print text (help, version) to standard output and end with 0
    Fail,        // print text (one line) to standard error and end with 2
    LinkTest,    // the loopback test on device, without a window
  };
  Action action = Action::OpenWindow;
  bool connect = false;      // connect once the main window is shown
  bool reconnect = false;    // after a hang-up, wait for the device and connect again
  QString logFile;           // every received byte appended here while connected; empty: none
  bool hexadecimal = false;  // "Num" shows hexadecimal fields
  bool times = false;        // received lines show their time of arrival
  bool plot = false;         // the plot window shown beside the main one from the start
  int baudrate = 0;          // the rate to start at, in bits per second; 0: the list's default
  QString device;            // the device the next connect opens; empty: the port list decides
  QString setupFile;         // loaded at start as Load Setup loads it; empty: none
  QString root;              // a folder standing in for / when ports are looked up (tests)
  double linkSeconds = 0;    // --link-test: how long the pattern goes out, at each rate
  bool linkSweep = false;    // --link-sweep: at each listed rate from the first one upwards
  // the flow control every connect sets
  TVaFlowControl flow = fcNone;
  bool flowGiven = false;
  std::optional<LineEnd> lineEnd;  // what Enter sends after a line; none: not given
  bool freeWindow = false;         // the main window moves and sizes as any other
  QString text;
};

// arguments decoded by DecodeFileName, so that names come back byte for byte, the program's name
// first. Options that
// Qt itself takes (-platform, -style, ...) pass through untouched.
[[nodiscard]] StartRequest ParseCommandLine(const QStringList& arguments);
