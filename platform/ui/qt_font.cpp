#include "platform/ui/qt_font.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

struct Substitution {
  const char* face;
  QStringList candidates;  // best first; only the installed ones are registered
};

// Windows faces that setups name, and the faces installed here that stand in for them. Liberation
// is metric-compatible with the Microsoft faces, so text keeps its width.
const Substitution kSubstitutions[] = {
    {"MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans", "Sans Serif"}},
    {"Microsoft Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans", "Sans Serif"}},
    {"MS Serif", {"Liberation Serif", "Tinos", "DejaVu Serif", "Serif"}},
    {"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono", "Monospace"}},
};

int CellHeight(QFont font, int pixelSize) {
  font.setPixelSize(pixelSize);
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

// A positive height asks for the whole cell, internal leading included: find the pixel size whose
// ascent plus descent comes nearest.
int PixelSizeForCell(const QFont& font, int cell) {
  QFont probe = font;
  probe.setPixelSize(100);
  const QFontMetricsF metrics(probe);
  const qreal cellAt100 = metrics.ascent() + metrics.descent();
  const qreal estimate = cell * 100.0 / (cellAt100 > 0 ? cellAt100 : 100.0);
  int best = static_cast<int>(
      std::clamp<qreal>(std::round(estimate), 1, std::numeric_limits<int>::max() - 1));
  int bestError = std::abs(CellHeight(font, best) - cell);
  for (const int candidate : {best - 1, best + 1}) {
    if (candidate < 1) continue;
    const int error = std::abs(CellHeight(font, candidate) - cell);
    if (error < bestError) {
      best = candidate;
      bestError = error;
    }
  }
  return best;
}

}  // namespace

void InstallFontSubstitutions() {
  const QStringList installed = QFontDatabase::families();
  for (const Substitution& substitution : kSubstitutions) {
    const QString face = QString::fromLatin1(substitution.face);
    if (installed.contains(face, Qt::CaseInsensitive)) continue;
    QStringList present;
    for (const QString& candidate : substitution.candidates) {
      if (installed.contains(candidate, Qt::CaseInsensitive)) present << candidate;
    }
    QFont::removeSubstitutions(face);
    if (!present.isEmpty()) QFont::insertSubstitutions(face, present);
  }
}

QFont PixelFont(int pixels, TFontStyles style) {
  TFont font;
  font.Height = -pixels;
  font.Style = style;
  return ToQFont(font);
}

QFont ToQFont(const TFont& font) {
  QFont result;  // the application's font, so that Height 0 gives its size
  result.setFamily(
      QString::fromLatin1(font.Name().data(), static_cast<qsizetype>(font.Name().size())));
  result.setWeight((font.Style & fsBold) != 0 ? QFont::Bold : QFont::Normal);
  result.setItalic((font.Style & fsItalic) != 0);
  result.setUnderline((font.Style & fsUnderline) != 0);
  result.setStrikeOut((font.Style & fsStrikeOut) != 0);
  if (font.Pitch == fpFixed) {
    result.setFixedPitch(true);
    result.setStyleHint(QFont::Monospace);
  } else if (font.Pitch == fpVariable) {
    result.setFixedPitch(false);
  }
  if (font.Height < 0) {
    const int minimum = std::numeric_limits<int>::min();  // has no negation
    result.setPixelSize(font.Height == minimum ? std::numeric_limits<int>::max() : -font.Height);
  } else if (font.Height > 0) {
    result.setPixelSize(PixelSizeForCell(result, font.Height));
  }
  return result;
}
