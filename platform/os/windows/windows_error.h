#pragma once
// Windows' own error numbers (GetLastError) as std::error_code, with Windows' own texts
// (FormatMessage, in the system's language), as Windows programs show them: "The parameter is
// incorrect." for 87.
#include <system_error>

[[nodiscard]] const std::error_category& WindowsCategory();
[[nodiscard]] std::error_code WindowsError(unsigned long code);
// GetLastError() as an error code.
[[nodiscard]] std::error_code LastWindowsError();
