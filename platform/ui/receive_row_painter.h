#pragma once
// How the receive window draws its rows: a table of 256 glyphs, the fonts and measures they are
// drawn with, and the drawing of one row (its characters, the boxes of the bytes without one, the
// selection behind them) and of the time in the margin before it.
//
// A glyph is a character, or a small filled box with a short name in it, drawn here because the
// usual fonts have no glyphs for Unicode's control pictures (U+2400 block). Characters go out in
// runs; only the bytes that fall inside the window are drawn, since a row may be megabytes long
// when wrapping is off. Positions are in 1/64 pixels (kUnit), as ReceiveText keeps its advances,
// so that the sums the layout makes are exact. Times are read from ReceiveText (the arrival of
// the line a row starts). Does not: decide which rows are shown, nor keep the selection (it is
// given each row's frame).
#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/receive_text.h"

class QPainter;

// How one byte is drawn: as the character ch, or, when box is not empty, as a filled box with
// that name in it.
struct ByteGlyph {
  QChar ch;
  QString box;
};
using GlyphTable = std::array<ByteGlyph, 256>;

class ReceiveRowPainter {
public:
  static constexpr std::int64_t kUnit = 64;  // advances are kept in 1/64 pixels
  static constexpr int kMarginX = 2;         // between the window's left edge and a row (or time)
  static constexpr int kMarginY = 1;         // above the first row

  // The codes 0-31 and 127 by their names ("NUL", "ESC", "HT", "DEL"), 128-159, which Latin-1
  // leaves without a character, by their hex value ("9B"), the others as Latin-1 characters,
  // the soft hyphen as "-" (drawn as a character it would vanish).
  [[nodiscard]] static GlyphTable Latin1Glyphs();
  // A time of arrival as the margin shows it, local time ("HH:MM:SS.mmm ").
  [[nodiscard]] static QString TimeOfDay(std::int64_t msSinceEpoch);

  ReceiveRowPainter() : glyphs_(Latin1Glyphs()) {}
  void SetGlyphs(const GlyphTable& glyphs) { glyphs_ = glyphs; }
  // The font the rows are drawn in, and whether a margin for times goes before them.
  void SetFont(const QFont& font, bool showTimes);
  // Each byte's advance in kUnit, a line break's none, for the layout.
  [[nodiscard]] ReceiveText::Advances Advances() const;
  [[nodiscard]] const QFont& Font() const { return drawFont_; }
  [[nodiscard]] int RowHeight() const { return rowHeight_; }
  [[nodiscard]] int TimeMargin() const { return timeMargin_; }

  // Where a row goes and what it is drawn with.
  struct Frame {
    qreal left = 0;            // the x of the row's first character, in pixels
    std::int64_t scroll = 0;   // the first x the window shows, in kUnit from the row's start
    std::int64_t right = 0;    // the last x it shows, likewise
    std::size_t selStart = 0;  // the selection [selStart, selEnd)
    std::size_t selEnd = 0;
    QColor ink;
    QColor paper;
    QColor highlight;
    QColor highlightedText;
  };
  void DrawRow(QPainter& painter, const ReceiveText& text, const ReceiveText::Row& row, int y,
               const Frame& frame) const;
  // The time of the line the row starts, if it starts one and the line has a time.
  void DrawTime(QPainter& painter, const ReceiveText& text, const ReceiveText::Row& row, int y,
                const QColor& ink) const;

private:
  // Draws [from, to), all selected or all not, from x on; x ends past it.
  void DrawSegment(QPainter& painter, const ReceiveText& text, std::size_t from, std::size_t to,
                   std::int64_t& x, qreal left, int y, const QColor& ink,
                   const QColor& paper) const;
  void DrawBox(QPainter& painter, const ReceiveText& text, unsigned char byte, qreal left, int y,
               const QColor& ink, const QColor& paper) const;

  GlyphTable glyphs_;
  QFont drawFont_;
  QFont boxFont_;
  int rowHeight_ = 1;
  qreal ascent_ = 0;
  qreal boxHeight_ = 0;
  int timeMargin_ = 0;  // the margin's width in pixels while times are shown
};
