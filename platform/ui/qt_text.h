#pragma once
// Between the program's 8-bit text and Qt's strings, through the code page in use.
#include <QString>
#include <string>
#include <string_view>

#include "core/code_page.h"

[[nodiscard]] QString FromBytes(CodePage page, std::string_view bytes);
[[nodiscard]] std::string ToBytes(CodePage page, const QString& text);
