#pragma once
#include <stdexcept>
#include <string>
#include <utility>

// Every failure of the serial component; the message is the one the user sees.
class EVaCommError : public std::runtime_error {
public:
  EVaCommError(const std::string& message, int errorCode = 0, std::string reason = {})
      : std::runtime_error(message), ErrorCode(errorCode), Reason(std::move(reason)) {}
  int ErrorCode;
  // The system's own text for ErrorCode ("Connection refused"), in the words of the system that
  // gave it; empty without one.
  std::string Reason;
};
