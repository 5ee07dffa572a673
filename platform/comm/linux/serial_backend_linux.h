#pragma once
// The serial backend of Linux: a tty descriptor reached only through
// TtyIo, so tests can put a fake device underneath and make any call fail.
#include <memory>

#include "platform/comm/linux/port_lock.h"
#include "platform/comm/linux/tty_io.h"
#include "platform/comm/serial_backend.h"

// places: where other holders of a device and lock files are looked for, and ours is written.
[[nodiscard]] std::unique_ptr<SerialBackend> MakeLinuxSerialBackend(std::shared_ptr<TtyIo> io,
                                                                    PortPlaces places = {});
