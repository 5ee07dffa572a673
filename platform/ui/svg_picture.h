#pragma once
// A picture control for an SVG drawing whose root gives its width and height in physical units
// (inches, cm, mm, pt, pc). It paints the drawing at its natural size, that size times the screen's
// logical pixels per inch, centred in the control or at its top-left corner. It never stretches
// the drawing to the control: a control smaller than the drawing shows part of it.
// QSvgRenderer turns inches into pixels at a fixed 90 dpi, so the size is read from the file here.
#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QSvgRenderer;

// A drawing's size in inches, and whether the root element gave a usable one.
struct SvgInches {
  QSizeF inches;
  bool valid = false;
};

// Reads the width and height attributes of the SVG root element. A number without a unit or in
// "px" counts as a CSS pixel (1/96 inch); percentages and unknown units are not a size.
[[nodiscard]] SvgInches ReadSvgInches(const QByteArray& svg);

// inches times pixels per inch, rounded to whole pixels.
[[nodiscard]] QSize NaturalPixelSize(QSizeF inches, double dpiX, double dpiY);

class SvgPicture : public QWidget {
  Q_OBJECT
public:
  explicit SvgPicture(QWidget* parent = nullptr);
  ~SvgPicture() override;

  // Loads a drawing from a file or resource path (":/drawing1.svg"); false when it cannot be read
  // or parsed, and the control then shows nothing.
  bool LoadFile(const QString& path);
  bool LoadData(const QByteArray& svg);

  bool Centered() const { return centered_; }
  void SetCentered(bool centered);

  QSizeF Inches() const { return inches_; }
  // The drawing's size in pixels on the screen that shows this control.
  QSize NaturalSize() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QSvgRenderer* renderer_;
  QSizeF inches_;
  bool centered_ = true;
};
