/*
 * Turns bytes into painted rows in two stages, measuring and then drawing. The font fixes the row
 * height, baseline and box size; these and the glyph table give one integer advance per byte,
 * which the view hands to its ReceiveText for the layout. Drawing reads the advances back from
 * that text instead of measuring again, so painted positions agree with the wrapping. A new font
 * or glyph table must therefore be followed by a new set of advances.
 */
#include "platform/ui/receive_row_painter.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QtMath>
#include <algorithm>

GlyphTable ReceiveRowPainter::Latin1Glyphs() {
  // Indexed by the byte itself, so the order matters: kControls[27] is "ESC".
  static const char* const kControls[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    ByteGlyph& glyph = table[static_cast<std::size_t>(byte)];
    glyph.ch = QLatin1Char(static_cast<char>(byte));
    if (byte < 32)
      glyph.box = QLatin1String(kControls[byte]);
    else if (byte == 127)
      glyph.box = QStringLiteral("DEL");
    else if (byte >= 128 && byte < 160)
      glyph.box = QString::number(byte, 16).toUpper();
    else if (byte == 0xad)
      glyph.ch = QLatin1Char('-');  // as a soft hyphen it would be drawn only at a line end
  }
  return table;
}

QString ReceiveRowPainter::TimeOfDay(std::int64_t msSinceEpoch) {
  return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz "));
}

void ReceiveRowPainter::SetFont(const QFont& font, bool showTimes) {
  drawFont_ = font;
  // Glyphs sit where the advance table puts them: no kerning and no ligatures, or selection and
  // clicks would drift from the painted text.
  drawFont_.setKerning(false);
  drawFont_.setStyleStrategy(
      QFont::StyleStrategy(drawFont_.styleStrategy() | QFont::PreferNoShaping));
  const QFontMetricsF metrics(drawFont_);
  rowHeight_ = std::max(1, qCeil(metrics.lineSpacing()));
  // The epoch's time stands in for all others, as the format gives the same number of characters;
  // its trailing space keeps the time off the row's text.
  timeMargin_ = showTimes ? qCeil(metrics.horizontalAdvance(TimeOfDay(0))) : 0;
  ascent_ = metrics.ascent();

  // boxes: upright capitals a little smaller than the text's, in a box as high as the text's
  // capitals
  boxFont_ = drawFont_;
  boxFont_.setItalic(false);
  boxFont_.setUnderline(false);
  boxFont_.setStrikeOut(false);
  // The cap height serves as the whole font size, so the names come out smaller than the text:
  // capitals of 12 pixels give 11.4, rounded to 11. Below 6 pixels the size stops shrinking.
  boxFont_.setPixelSize(std::max(6, qRound(metrics.capHeight() * 0.95)));
  boxHeight_ = std::min<qreal>(rowHeight_, metrics.capHeight() + 3);
}

ReceiveText::Advances ReceiveRowPainter::Advances() const {
  const QFontMetricsF metrics(drawFont_);
  const QFontMetricsF boxMetrics(boxFont_);
  ReceiveText::Advances advances{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const ByteGlyph& glyph = glyphs_[byte];
    qreal width = 0;
    // Tested before the box, because CR and LF have names in the table but must take no width.
    if (IsBreak(static_cast<unsigned char>(byte)))
      width = 0;
    else if (!glyph.box.isEmpty())
      width = boxMetrics.horizontalAdvance(glyph.box) + 6;  // 2 inside and 1 outside each end
    else
      width = metrics.horizontalAdvance(QString(glyph.ch));
    // Rounded once per byte, so that sums stay whole numbers: 7.3 pixels become 467 units, and 100
    // such bytes exactly 46700.
    advances[byte] = static_cast<std::int32_t>(qRound(width * kUnit));
  }
  return advances;
}

void ReceiveRowPainter::DrawTime(QPainter& painter, const ReceiveText& text,
                                 const ReceiveText::Row& row, int y, const QColor& ink) const {
  // the empty row after a last line break holds no byte yet
  if (row.start >= text.Size() || !text.LineStartsAt(row.start)) return;
  const std::int64_t arrival = text.ArrivalAt(row.start);
  if (arrival == ReceiveText::NoTime) return;
  QColor faint = ink;
  faint.setAlphaF(0.6F);
  painter.setPen(faint);
  painter.drawText(QPointF(kMarginX, y + ascent_), TimeOfDay(arrival));
}

// Expects the painter to hold Font() already, as paintEvent sets it; only the pen is set for the
// characters.
void ReceiveRowPainter::DrawRow(QPainter& painter, const ReceiveText& text,
                                const ReceiveText::Row& row, int y, const Frame& frame) const {
  const ReceiveText::Advances& advance = text.AdvanceTable();
  // only the bytes that fall inside the window: a row may be megabytes long when wrapping is off
  std::size_t first = row.start;
  std::int64_t x = 0;
  // Skips bytes that end at or before the left edge. With advances of 512 and a scroll of 1280 it
  // stops at the third byte with x at 1024, so a byte cut by the edge is still drawn.
  while (first < row.end && x + advance[text.At(first)] <= frame.scroll)
    x += advance[text.At(first++)];
  std::size_t last = first;
  std::int64_t lastX = x;
  while (last < row.end && lastX <= frame.right) lastX += advance[text.At(last++)];

  const std::size_t selStart = frame.selStart;
  const std::size_t selEnd = frame.selEnd;
  std::size_t p = first;
  // Splits the bytes in view where the selection starts and ends: for bytes 0 to 10 and a
  // selection [3, 6) the segments are [0, 3), [3, 6) and [6, 10).
  while (p < last) {
    const bool selected = p >= selStart && p < selEnd;
    std::size_t segmentEnd = last;
    if (selected)
      segmentEnd = std::min(last, selEnd);
    else if (selStart > p && selStart < last && selEnd > selStart)
      segmentEnd = selStart;
    if (selected) {
      // The width is summed ahead because the highlight has to be filled before the text goes over
      // it.
      std::int64_t width = 0;
      for (std::size_t q = p; q < segmentEnd; ++q) width += advance[text.At(q)];
      painter.fillRect(QRectF(frame.left + static_cast<qreal>(x) / kUnit, y,
                              static_cast<qreal>(width) / kUnit, rowHeight_),
                       frame.highlight);
    }
    DrawSegment(painter, text, p, segmentEnd, x, frame.left, y,
                selected ? frame.highlightedText : frame.ink,
                selected ? frame.highlight : frame.paper);
    p = segmentEnd;
  }

  // a selected line break shows as a short highlight behind the row's text
  if (row.next > row.end && selStart <= row.end && selEnd >= row.next && selEnd > selStart) {
    // Measured from the row's start, since x stops at the last byte drawn, which may lie before
    // the row's end.
    const std::int64_t endX = text.XOf(row, row.end);
    painter.fillRect(QRectF(frame.left + static_cast<qreal>(endX) / kUnit, y,
                            advance[' '] / qreal(kUnit) + 2, rowHeight_),
                     frame.highlight);
  }
}

void ReceiveRowPainter::DrawSegment(QPainter& painter, const ReceiveText& text, std::size_t from,
                                    std::size_t to, std::int64_t& x, qreal left, int y,
                                    const QColor& ink, const QColor& paper) const {
  const ReceiveText::Advances& advance = text.AdvanceTable();
  painter.setPen(ink);
  // characters go out in runs; a box ends a run
  QString run;
  std::size_t runStart = from;
  std::int64_t runX = x;
  // Draws the characters gathered since runStart, one QChar per byte; does nothing when two boxes
  // adjoin or a box comes first.
  const auto flush = [&](std::size_t runEnd) {
    if (runEnd == runStart) return;
    run.resize(static_cast<qsizetype>(runEnd - runStart));
    QChar* out = run.data();
    for (std::size_t q = runStart; q < runEnd; ++q) *out++ = glyphs_[text.At(q)].ch;
    painter.drawText(QPointF(left + static_cast<qreal>(runX) / kUnit, y + ascent_), run);
  };
  for (std::size_t q = from; q < to; ++q) {
    const unsigned char byte = text.At(q);
    if (!glyphs_[byte].box.isEmpty()) {
      // The run before the box goes out first, while the pen still has the ink colour; DrawBox
      // leaves it set to paper.
      flush(q);
      DrawBox(painter, text, byte, left + static_cast<qreal>(x) / kUnit, y, ink, paper);
      painter.setPen(ink);
      runStart = q + 1;
      // x has not yet moved past the box here, so its advance is added for the next run.
      runX = x + advance[byte];
    }
    x += advance[byte];
  }
  flush(to);
}

void ReceiveRowPainter::DrawBox(QPainter& painter, const ReceiveText& text, unsigned char byte,
                                qreal left, int y, const QColor& ink, const QColor& paper) const {
  const qreal width = text.AdvanceTable()[byte] / qreal(kUnit);
  // Leaves one pixel free at each side and reaches one pixel below the baseline.
  const QRectF box(left + 1, y + ascent_ - boxHeight_ + 1, width - 2, boxHeight_);
  painter.fillRect(box, ink);
  painter.setFont(boxFont_);
  painter.setPen(paper);
  painter.drawText(box, Qt::AlignCenter, glyphs_[byte].box);
  // The next run is drawn without setting a font, so the text's font must be back by then.
  painter.setFont(drawFont_);
}
