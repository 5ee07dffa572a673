#include "platform/ui/qt_text.h"

QString FromBytes(CodePage page, std::string_view bytes) {
  const std::u16string text = DecodeText(page, bytes);
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(CodePage page, const QString& text) {
  return EncodeText(page, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<std::size_t>(text.size())));
}

QString PlainTip(const QString& text) {
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped();
}
