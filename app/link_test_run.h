#pragma once
// serivox --link-test: the loopback test from the command line, without a window.
struct StartRequest;

// Runs the test (at each rate, with --link-sweep) and prints its lines; the exit code: 0 when
// nothing was wrong or lost, else 1.
[[nodiscard]] int RunLinkTest(int argc, char** argv, const StartRequest& request);
