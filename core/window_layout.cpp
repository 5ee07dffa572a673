/*
 * Raises the requested outer size to the minimum, then divides that corrected size between two
 * text windows side by side; it keeps no state.
 */
#include "core/window_layout.h"

#include <algorithm>

namespace {
// Everything above the two text windows (settings panel, button row) takes this much height.
constexpr int kTextWindowHeightLoss = 252;
constexpr int kReceiveLeft = 8;
// Counted from split, not from the receive window's right edge at split + 8, so 8 pixels separate
// the windows.
constexpr int kGapBetweenWindows = 16;
constexpr int kRightMarginAndGap = 32;
constexpr int kButtonToIndicatorGap = 8;
}  // namespace

WindowLayout ComputeWindowLayout(int width, int height, int buttonWidth) {
  WindowLayout l{};
  l.width = std::max(width, kMinWindowWidth);
  l.height = std::max(height, kMinWindowHeight);
  // Division first: 599 gives 119 * 3 = 357.
  l.split = l.width / 5 * 3;
  l.receiveLeft = kReceiveLeft;
  l.receiveWidth = l.split;
  l.receiveHeight = l.height - kTextWindowHeightLoss;
  l.transmitLeft = l.split + kGapBetweenWindows;
  // At the minimum width of 594, split is 354 and this gives 208.
  l.transmitWidth = l.width - l.split - kRightMarginAndGap;
  l.transmitHeight = l.height - kTextWindowHeightLoss;
  l.buttonLeft = l.split + kGapBetweenWindows;
  l.indicatorLeft = l.buttonLeft + buttonWidth + kButtonToIndicatorGap;
  return l;
}
