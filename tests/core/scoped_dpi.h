#pragma once
// Sets the screen's pixels per inch for one test and puts back what was there.
#include "platform/ui/tfont.h"

class ScopedDpi {
public:
  explicit ScopedDpi(int dpi) : saved_(ScreenPixelsPerInch()) { SetScreenPixelsPerInch(dpi); }
  ~ScopedDpi() { SetScreenPixelsPerInch(saved_); }
  ScopedDpi(const ScopedDpi&) = delete;
  ScopedDpi& operator=(const ScopedDpi&) = delete;

private:
  int saved_;
};
