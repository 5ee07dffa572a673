/*
 * Turns system error numbers into std::error_code values; the category looks up the text only when
 * message() is called, so creating a code stays cheap.
 */
#include "platform/os/windows/windows_error.h"

#include <windows.h>

#include <string>

namespace {

class WindowsErrorCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below; inserts such as %1 stay unexpanded because no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length > 0 && text != nullptr) {
      // Measures first; with an explicit length the count includes no terminating null.
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
      result.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), bytes, nullptr,
                          nullptr);
    }
    if (text != nullptr) LocalFree(text);
    // the text ends in a line break
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
      result.pop_back();
    if (result.empty()) result = "Unknown error " + std::to_string(code);
    return result;
  }
};

}  // namespace

const std::error_category& WindowsCategory() {
  // Categories compare by address, so all codes must share this one object.
  static const WindowsErrorCategory category;
  return category;
}

std::error_code WindowsError(unsigned long code) {
  return {static_cast<int>(code), WindowsCategory()};
}

std::error_code LastWindowsError() { return WindowsError(GetLastError()); }
