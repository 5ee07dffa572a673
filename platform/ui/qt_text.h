#pragma once
// Between the program's 8-bit text and Qt's strings, through the code page in use; and outside
// text made safe to show.
#include <QString>
#include <string>
#include <string_view>

#include "core/code_page.h"

[[nodiscard]] QString FromBytes(CodePage page, std::string_view bytes);
[[nodiscard]] std::string ToBytes(CodePage page, const QString& text);

// A file or device name from the OS as Qt's string, and back, without loss. Qt decodes names as
// UTF-8 and turns each byte that is no UTF-8 into U+FFFD, so such a name could not be opened
// again; here each such byte (0x80 to 0xFF) becomes the lone surrogate U+DC80 to U+DCFF, which no
// UTF-8 decodes to, and goes back to that byte. Other names are exactly QFile's.
[[nodiscard]] QString DecodeFileName(std::string_view bytes);
[[nodiscard]] std::string EncodeFileName(const QString& name);

// A tooltip that shows text exactly as it is, blanks and line breaks included. Qt takes any tip
// that looks like HTML for rich text, so a device path, a process name or a file name in a tip
// would otherwise be laid out as markup, and an image tag in it loaded. Fitted by ElideMiddle,
// so no tip is wider or taller than a screen.
[[nodiscard]] QString PlainTip(const QString& text);

// text fitted to a box: lines longer than maxLine characters broken at blanks, a run without a
// blank still longer cut in its middle, and at most maxLines lines, the middle ones left out
// (an ellipsis marks each cut); the start and the end stay, as they tell most.
[[nodiscard]] QString ElideMiddle(const QString& text, int maxLine = 100, int maxLines = 30);
