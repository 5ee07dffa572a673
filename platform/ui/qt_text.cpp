/*
 * Converts between 8-bit strings and QString in both directions, and shortens text for display.
 * Code-page text passes through DecodeText and EncodeText as UTF-16. File names are instead split
 * into well-formed UTF-8 runs, found by Utf8Length, and stray bytes that travel as lone low
 * surrogates, which encoding looks for to restore the bytes. No function keeps state between
 * calls.
 */
#include "platform/ui/qt_text.h"

#include <QStringList>

QString FromBytes(CodePage page, std::string_view bytes) {
  const std::u16string text = DecodeText(page, bytes);
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::string ToBytes(CodePage page, const QString& text) {
  return EncodeText(page, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<std::size_t>(text.size())));
}

namespace {
constexpr char16_t kEscapedByte = 0xDC00;

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none.
std::size_t Utf8Length(std::string_view bytes) {
  // Reads without a bounds check, so bytes must not be empty; DecodeFileName calls this only while
  // i is below the size.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut off by the end of the name returns 0 before at(1)
  // could read past it.
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}
}  // namespace

QString DecodeFileName(std::string_view bytes) {
  QString name;
  name.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t start = 0;  // of the well-formed run not yet decoded
  const auto flush = [&](std::size_t end) {
    name += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(end - start));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = Utf8Length(bytes.substr(i));
    if (length > 0) {
      i += length;
      continue;
    }
    flush(i);
    // Only bytes from 0x80 up get here, as ASCII always has length 1. For "a", 0xE2, 0x82 the
    // three-byte sequence is cut short, so the result is "a", U+DCE2, U+DC82.
    name += QChar(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(bytes[i])));
    start = ++i;
  }
  flush(bytes.size());
  return name;
}

std::string EncodeFileName(const QString& name) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(name.size()));
  qsizetype start = 0;  // of the text not yet encoded
  const auto flush = [&](qsizetype end) {
    const QByteArray text = name.mid(start, end - start).toUtf8();
    bytes.append(text.constData(), static_cast<std::size_t>(text.size()));
  };
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name.at(i).unicode();
    if (unit < kEscapedByte + 0x80 || unit > kEscapedByte + 0xFF) continue;
    // U+10080, for example, is stored as D800 DC80; taking its second half for an escaped byte
    // would tear the character apart.
    if (i > 0 && name.at(i - 1).isHighSurrogate()) continue;  // half of a pair, not a byte
    flush(i);
    bytes.push_back(static_cast<char>(unit - kEscapedByte));
    start = i + 1;
  }
  flush(name.size());
  return bytes;
}

QString ElideMiddle(const QString& text, int maxLine, int maxLines) {
  const QChar ellipsis(0x2026);
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    // a long line is broken at its blanks; a run without one that is still too long loses its
    // middle
    QString out;
    for (QString word : line.split(u' ')) {
      if (word.size() > maxLine) {
        // With maxLine 100 this keeps 49 characters, the ellipsis and the last 50, exactly 100 in
        // all.
        const int head = (maxLine - 1) / 2;
        word = word.left(head) + ellipsis + word.right(maxLine - 1 - head);
      }
      // The 1 counts the blank that would join the word to the line.
      if (!out.isEmpty() && out.size() + 1 + word.size() > maxLine) {
        lines.append(out);
        out.clear();
      } else if (!out.isEmpty()) {
        out += u' ';
      }
      out += word;
    }
    // Runs for an empty line too, so blank lines survive.
    lines.append(out);
  }
  if (lines.size() > maxLines) {
    // With maxLines 30 the first 15 and last 14 lines stay, and the ellipsis takes the remaining
    // line.
    const int head = maxLines / 2;
    const int tail = maxLines - head - 1;
    QStringList kept = lines.mid(0, head);
    kept.append(QString(ellipsis));
    kept.append(lines.mid(lines.size() - tail));
    lines = kept;
  }
  return lines.join(u'\n');
}

QString PlainTip(const QString& text) {
  // Escaping comes after the cut, so that lengths count shown characters and no entity such as
  // &amp; is split.
  return QStringLiteral("<p style='white-space:pre'>") + ElideMiddle(text).toHtmlEscaped();
}
