#pragma once
// Between the program's 8-bit text and Qt's strings, through the code page in use; and outside
// text made safe to show.
#include <QString>
#include <string>
#include <string_view>

#include "core/code_page.h"

[[nodiscard]] QString FromBytes(CodePage page, std::string_view bytes);
[[nodiscard]] std::string ToBytes(CodePage page, const QString& text);

// A tooltip that shows text exactly as it is, blanks and line breaks included. Qt takes any tip
// that looks like HTML for rich text, so a device path, a process name or a file name in a tip
// would otherwise be laid out as markup, and an image tag in it loaded.
[[nodiscard]] QString PlainTip(const QString& text);
