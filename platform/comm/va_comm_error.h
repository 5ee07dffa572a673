#pragma once
#include <stdexcept>
#include <string>

// Every failure of the serial component; the message is the one the user sees.
class EVaCommError : public std::runtime_error {
public:
  EVaCommError(const std::string& message, int errorCode = 0)
      : std::runtime_error(message), ErrorCode(errorCode) {}
  int ErrorCode;
};
