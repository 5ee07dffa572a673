// The Windows backend's two tables: which read time-outs each system gets, and which errors mean
// that the device has gone away (a hang-up, as a closed line is on Linux) rather than a failure.
#include <gtest/gtest.h>

#include "platform/comm/windows/serial_backend_windows.h"

namespace {

struct TimeoutsRow {
  const char* system;
  PortTimeoutsForm form;
  DWORD interval;
  DWORD multiplier;
  DWORD constant;
};

TEST(WindowsPortTimeouts, EachSystemGetsTheFormItHonours) {
  // Windows: the documented "first byte ends it" form, a minute per read at most; wine 8: the
  // interval alone, which wine waits on and Windows would return from at once
  const TimeoutsRow rows[] = {
      {"Windows", PortTimeoutsForm::Windows, MAXDWORD, MAXDWORD, 60000},
      {"wine", PortTimeoutsForm::Wine, MAXDWORD, 0, 0},
  };
  for (const TimeoutsRow& row : rows) {
    const COMMTIMEOUTS got = PortTimeoutsFor(row.form);
    EXPECT_EQ(got.ReadIntervalTimeout, row.interval) << row.system;
    EXPECT_EQ(got.ReadTotalTimeoutMultiplier, row.multiplier) << row.system;
    EXPECT_EQ(got.ReadTotalTimeoutConstant, row.constant) << row.system;
    EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 0u) << row.system << ": writes never time out";
    EXPECT_EQ(got.WriteTotalTimeoutConstant, 0u) << row.system;
  }
  // these tests run under wine
  EXPECT_EQ(PortTimeoutsFormHere(), PortTimeoutsForm::Wine);
}

TEST(WindowsDeviceGone, APulledAdaptersErrorsAreAHangUpAndOthersAFailure) {
  struct Row {
    DWORD error;
    bool gone;
  };
  const Row rows[] = {
      // what a pulled USB adapter's driver gives, by driver and moment
      {ERROR_BAD_COMMAND, true},
      {ERROR_ACCESS_DENIED, true},
      {ERROR_DEVICE_NOT_CONNECTED, true},
      {ERROR_OPERATION_ABORTED, true},
      {ERROR_BROKEN_PIPE, true},
      {ERROR_GEN_FAILURE, true},
      {ERROR_DEV_NOT_EXIST, true},
      {ERROR_DEVICE_REMOVED, true},
      {ERROR_INVALID_HANDLE, true},
      // failures of a port that is still there
      {ERROR_INVALID_PARAMETER, false},
      {ERROR_NOT_ENOUGH_MEMORY, false},
      {ERROR_WRITE_FAULT, false},
      {ERROR_SEM_TIMEOUT, false},
  };
  for (const Row& row : rows) EXPECT_EQ(WindowsDeviceGone(row.error), row.gone) << row.error;
}

}  // namespace
