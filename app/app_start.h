#pragma once
// Program start: the command line, the application, the main window, the hidden help window, the
// event loop.
int RunSerivox(int argc, char** argv);
