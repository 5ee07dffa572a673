#pragma once
// The face, style and size lists, the effects, a sample and the script: the font dialog's upper
// part, built over QFontDatabase. (Qt's own font dialog asks the database for the font of a face
// that has no styles, which some Windows font sets have: it reads through a null pointer there.)
// Only faces that have styles and scale are offered (OfferedFaces). Enter and Escape are left to
// the dialog around it.
//
// Does: lists the faces of the script picked, the styles and sizes of the face picked, and shows
// a sample in the font so far; typing a face picks the first one that starts so, typing a size
// takes it as it is. Does not: know TFont, colours or the dialog's buttons (font_dialog.h).
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

// What the chooser asks of a face before it offers it.
struct FaceFacts {
  bool privateFamily = false;  // the system's own, not for users (a private family)
  bool hasStyles = true;       // the database lists at least one style for it
  bool scalable = true;        // drawn at any size (smoothly or as an outline)
};

// The faces the chooser offers, in the order given: none that is private, none whose style list
// is empty, none that cannot scale.
[[nodiscard]] QStringList OfferedFaces(const QStringList& faces,
                                       const std::function<FaceFacts(const QString&)>& factsOf);
// A face's facts as this machine's font database has them.
[[nodiscard]] FaceFacts InstalledFaceFacts(const QString& face);

class FontChooser : public QWidget {
public:
  explicit FontChooser(QWidget* parent);

  // The script list: a pick there refills the faces.
  [[nodiscard]] QComboBox* Scripts() const { return scripts_; }
  void SetCurrentFont(const QFont& font);
  [[nodiscard]] QFont CurrentFont() const;

private:
  void LayOut();
  void Connect();
  void FillFaces();
  // The face named so, in any case; else the first one listed.
  void SelectFace(const QString& face);
  void FillStyles();
  void FillSizes();
  void ShowSample();

  QLineEdit* faceEdit_;
  QListWidget* faceList_;
  QLineEdit* styleEdit_;
  QListWidget* styleList_;
  QLineEdit* sizeEdit_;
  QListWidget* sizeList_;
  QCheckBox* strikeOut_;
  QCheckBox* underline_;
  QLineEdit* sample_;
  QComboBox* scripts_;
  QString wantedStyle_;
};
