/*
 * Shows an SVG at its physical size. The width and height of the root element are read as inches
 * and turned into pixels with the widget's logical DPI whenever it paints or is asked for its
 * size. LoadFile hands its bytes to LoadData, which takes a picture only if its size can be read
 * and the renderer accepts it; after a failed load nothing is painted.
 */
#include "platform/ui/svg_picture.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>

namespace {

// One SVG length in inches; 0 when it is not an absolute length.
double LengthInInches(QStringView text) {
  // Anchored at both ends, so "50%", "10em" and "-3in" do not match, while "2.54cm" and "96" both
  // come to 1 inch.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\s*([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*(in|cm|mm|pt|pc|px)?\s*$)"));
  const QRegularExpressionMatch match = pattern.match(text.toString());
  if (!match.hasMatch()) return 0.0;
  const double value = match.capturedView(1).toDouble();
  const QStringView unit = match.capturedView(2);
  double perInch = 96.0;  // CSS pixels, also for a bare number
  if (unit == u"in")
    perInch = 1.0;
  else if (unit == u"cm")
    perInch = 2.54;
  else if (unit == u"mm")
    perInch = 25.4;
  else if (unit == u"pt")
    perInch = 72.0;
  else if (unit == u"pc")
    perInch = 6.0;
  const double inches = value / perInch;
  return std::isfinite(inches) && inches > 0.0 ? inches : 0.0;
}

}  // namespace

SvgInches ReadSvgInches(const QByteArray& svg) {
  QXmlStreamReader reader(svg);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    // Only the first element counts: it has to be the svg root. Broken XML before it ends the loop
    // and gives an invalid size too.
    if (reader.name() != u"svg") return {};
    const QXmlStreamAttributes attributes = reader.attributes();
    const double width = LengthInInches(attributes.value(QLatin1String("width")));
    const double height = LengthInInches(attributes.value(QLatin1String("height")));
    if (width <= 0.0 || height <= 0.0) return {};
    return {QSizeF(width, height), true};
  }
  return {};
}

QSize NaturalPixelSize(QSizeF inches, double dpiX, double dpiY) {
  // Rounded, not cut off: 1.01 inches at 96 DPI is 96.96, so 97 pixels.
  return QSize(static_cast<int>(std::lround(inches.width() * dpiX)),
               static_cast<int>(std::lround(inches.height() * dpiY)));
}

SvgPicture::SvgPicture(QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {}

SvgPicture::~SvgPicture() = default;

bool SvgPicture::LoadFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened becomes empty data, which fails in LoadData and so also clears
  // the picture shown before.
  return LoadData(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

bool SvgPicture::LoadData(const QByteArray& svg) {
  const SvgInches size = ReadSvgInches(svg);
  const bool loaded = size.valid && renderer_->load(svg);
  // an empty size is what paintEvent takes for "nothing to show"
  inches_ = loaded ? size.inches : QSizeF();
  update();
  return loaded;
}

void SvgPicture::SetCentered(bool centered) {
  centered_ = centered;
  update();
}

QSize SvgPicture::NaturalSize() const {
  return NaturalPixelSize(inches_, logicalDpiX(), logicalDpiY());
}

void SvgPicture::paintEvent(QPaintEvent*) {
  if (inches_.isEmpty()) return;
  const QSize natural = NaturalSize();
  QPoint topLeft(0, 0);
  // Negative when the picture is larger than the widget: 300 pixels in a width of 200 start at
  // -50, cutting both sides equally.
  if (centered_)
    topLeft = QPoint((width() - natural.width()) / 2, (height() - natural.height()) / 2);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer_->render(&painter, QRectF(topLeft, natural));
}
