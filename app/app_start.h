#pragma once
// Program start: the command line, the application, the main window, the hidden help window, the
// event loop.
struct KeptChoices;
struct StartRequest;
class TForm1;

int RunSerivox(int argc, char** argv);

// The choices the window kept from the last start (times, line end, flow control, free window),
// each overridden for this run by the command line's; nothing is written.
void ApplyStartChoices(TForm1& form, const StartRequest& request, const KeptChoices& kept);
