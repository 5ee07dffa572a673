#pragma once
// The arithmetic of the main window's resize handler: the corrected outer size and where the two
// text windows, the TRANSMIT button and the busy indicator go.

inline constexpr int kMinWindowWidth = 594;
inline constexpr int kMinWindowHeight = 496;

struct WindowLayout {
  int width;  // outer size after the minimum is applied
  int height;
  int split;  // width / 5 * 3, division first
  int receiveLeft, receiveWidth, receiveHeight;
  int transmitLeft, transmitWidth, transmitHeight;
  int buttonLeft;
  int indicatorLeft;
};

[[nodiscard]] WindowLayout ComputeWindowLayout(int width, int height, int buttonWidth);
