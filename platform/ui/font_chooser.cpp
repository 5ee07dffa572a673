/*
 * Links the lists into a chain: a script refills the faces, a face the styles, a style the sizes,
 * and the end of the chain redraws the sample. FillFaces, FillStyles and FillSizes each rebuild
 * their list with its signals blocked, then pass on to the next step themselves. The state lives
 * in the widgets, with wantedStyle_ kept beside them, so a refill has to read what it needs before
 * it clears a list.
 */
#include "platform/ui/font_chooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

// factsOf is called once for each face and must hold a function; an empty one throws as soon as
// there is a face to ask about.
QStringList OfferedFaces(const QStringList& faces,
                         const std::function<FaceFacts(const QString&)>& factsOf) {
  QStringList offered;
  for (const QString& face : faces) {
    const FaceFacts facts = factsOf(face);
    if (facts.privateFamily || !facts.hasStyles || !facts.scalable) continue;
    offered << face;
  }
  return offered;
}

FaceFacts InstalledFaceFacts(const QString& face) {
  FaceFacts facts;
  facts.privateFamily = QFontDatabase::isPrivateFamily(face);
  facts.hasStyles = !QFontDatabase::styles(face).isEmpty();
  facts.scalable = QFontDatabase::isSmoothlyScalable(face) || QFontDatabase::isScalable(face);
  return facts;
}

FontChooser::FontChooser(QWidget* parent) : QWidget(parent) {
  faceEdit_ = new QLineEdit(this);
  faceList_ = new QListWidget(this);
  faceList_->setObjectName(QStringLiteral("faceList"));
  styleEdit_ = new QLineEdit(this);
  styleEdit_->setReadOnly(true);
  styleList_ = new QListWidget(this);
  styleList_->setObjectName(QStringLiteral("styleList"));
  sizeEdit_ = new QLineEdit(this);
  sizeEdit_->setObjectName(QStringLiteral("sizeField"));
  sizeEdit_->setValidator(new QIntValidator(1, 512, sizeEdit_));
  sizeList_ = new QListWidget(this);
  sizeList_->setObjectName(QStringLiteral("sizeList"));
  strikeOut_ = new QCheckBox(QStringLiteral("Stri&keout"), this);
  underline_ = new QCheckBox(QStringLiteral("&Underline"), this);
  sample_ = new QLineEdit(QStringLiteral("AaBbYyZz"), this);
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setMinimumHeight(60);
  scripts_ = new QComboBox(this);
  // An entry's position is the WritingSystem value itself, and FillFaces casts the index back, so
  // the entries must not be sorted or get others in front.
  for (int i = 0; i < QFontDatabase::WritingSystemsCount; ++i)
    scripts_->addItem(
        QFontDatabase::writingSystemName(static_cast<QFontDatabase::WritingSystem>(i)));
  // Connect comes after the scripts are added, because the first entry moves the combo's index to
  // 0 and would start FillFaces early. In the first fill the face edit is still empty, so the
  // first face listed is taken.
  LayOut();
  Connect();
  FillFaces();
}

// Three labelled columns (face, style, size: an edit over a list), then the effects beside the
// sample, then the script.
void FontChooser::LayOut() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  const auto column = [&](int at, const QString& title, QLineEdit* edit, QListWidget* list) {
    auto* label = new QLabel(title, this);
    label->setBuddy(edit);
    grid->addWidget(label, 0, at);
    grid->addWidget(edit, 1, at);
    grid->addWidget(list, 2, at);
  };
  column(0, QStringLiteral("&Font"), faceEdit_, faceList_);
  column(1, QStringLiteral("Font st&yle"), styleEdit_, styleList_);
  column(2, QStringLiteral("&Size"), sizeEdit_, sizeList_);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);
  auto* effects = new QGroupBox(QStringLiteral("Effects"), this);
  auto* effectsLayout = new QVBoxLayout(effects);
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  auto* sampleBox = new QGroupBox(QStringLiteral("Sample"), this);
  (new QVBoxLayout(sampleBox))->addWidget(sample_);
  auto* scriptBox = new QGroupBox(QStringLiteral("Wr&iting System"), this);
  (new QVBoxLayout(scriptBox))->addWidget(scripts_);
  grid->addWidget(effects, 3, 0);
  grid->addWidget(sampleBox, 3, 1, 1, 2);
  grid->addWidget(scriptBox, 4, 0, 1, 3);
  grid->setRowStretch(2, 1);
}

void FontChooser::Connect() {
  QObject::connect(faceList_, &QListWidget::currentTextChanged, this, [this](const QString& face) {
    if (face.isEmpty()) return;
    // While the user types here the text stays as typed; the full name would overwrite it under
    // the cursor.
    if (!faceEdit_->hasFocus()) faceEdit_->setText(face);
    FillStyles();
  });
  QObject::connect(styleList_, &QListWidget::currentTextChanged, this,
                   [this](const QString& style) {
                     if (style.isEmpty()) return;
                     // Must come before FillSizes, which reads the style from the edit.
                     styleEdit_->setText(style);
                     FillSizes();
                   });
  QObject::connect(sizeList_, &QListWidget::currentTextChanged, this, [this](const QString& size) {
    if (size.isEmpty() || sizeEdit_->hasFocus()) return;
    sizeEdit_->setText(size);
    ShowSample();
  });
  // typing a face picks the first one that starts so; typing a size takes it as it is
  QObject::connect(faceEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An empty text is a prefix of every name and picks the first row; a text that fits none
    // leaves the row as it was. textEdited reports typing but not setText, so SelectFace does not
    // come back here.
    for (int i = 0; i < faceList_->count(); ++i) {
      if (faceList_->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
        faceList_->setCurrentRow(i);
        return;
      }
    }
  });
  QObject::connect(sizeEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QList<QListWidgetItem*> hits = sizeList_->findItems(text, Qt::MatchExactly);
    if (!hits.isEmpty()) {
      const QSignalBlocker quiet(sizeList_);
      sizeList_->setCurrentItem(hits.first());
    }
    ShowSample();
  });
  QObject::connect(strikeOut_, &QCheckBox::toggled, this, [this] { ShowSample(); });
  QObject::connect(underline_, &QCheckBox::toggled, this, [this] { ShowSample(); });
  QObject::connect(scripts_, &QComboBox::currentIndexChanged, this, [this] { FillFaces(); });
}

void FontChooser::SetCurrentFont(const QFont& font) {
  wantedStyle_ = font.styleName().isEmpty() ? QFontDatabase::styleString(font) : font.styleName();
  // FillStyles prefers a style left in the edit to wantedStyle_, so the old one has to go before
  // SelectFace runs.
  styleEdit_->clear();
  // pointSize() is -1 for a font set in pixels; such a font starts at 12.
  sizeEdit_->setText(QString::number(font.pointSize() > 0 ? font.pointSize() : 12));
  SelectFace(font.family());
  strikeOut_->setChecked(font.strikeOut());
  underline_->setChecked(font.underline());
  ShowSample();
}

QFont FontChooser::CurrentFont() const {
  QFont font(faceList_->currentItem() != nullptr ? faceList_->currentItem()->text()
                                                 : faceEdit_->text());
  const int points = sizeEdit_->text().toInt();
  // An empty edit reads as 0, which is no valid point size; the font then keeps its default one.
  if (points > 0) font.setPointSize(points);
  const QString style = styleEdit_->text();
  const int weight = QFontDatabase::weight(font.family(), style);
  // Weights are reduced to two: Medium (500) is above Normal (400) and becomes Bold, Light (300)
  // becomes Normal. The database answers a negative weight for a style it does not know, and then
  // the name decides.
  const bool bold = weight >= 0 ? weight > QFont::Normal
                                : style.contains(QStringLiteral("Bold"), Qt::CaseInsensitive);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setItalic(QFontDatabase::italic(font.family(), style) ||
                 style.contains(QStringLiteral("Italic"), Qt::CaseInsensitive) ||
                 style.contains(QStringLiteral("Oblique"), Qt::CaseInsensitive));
  font.setStrikeOut(strikeOut_->isChecked());
  font.setUnderline(underline_->isChecked());
  return font;
}

void FontChooser::FillFaces() {
  // Read before the list is cleared, so that the face stays chosen if the new script offers it
  // too.
  const QString current =
      faceList_->currentItem() != nullptr ? faceList_->currentItem()->text() : faceEdit_->text();
  const auto system = static_cast<QFontDatabase::WritingSystem>(scripts_->currentIndex());
  const QStringList faces = OfferedFaces(QFontDatabase::families(system), InstalledFaceFacts);
  {
    const QSignalBlocker quiet(faceList_);
    faceList_->clear();
    faceList_->addItems(faces);
  }
  SelectFace(current);
}

void FontChooser::SelectFace(const QString& face) {
  QList<QListWidgetItem*> hits = faceList_->findItems(face, Qt::MatchExactly);
  if (hits.isEmpty()) hits = faceList_->findItems(face, Qt::MatchFixedString);
  if (!hits.isEmpty()) {
    faceList_->setCurrentItem(hits.first());
  } else if (faceList_->count() > 0) {
    faceList_->setCurrentRow(0);
  }
  if (faceList_->currentItem() != nullptr) faceEdit_->setText(faceList_->currentItem()->text());
  // Needed although a changed row has already run it through the signal: when the face stays the
  // same no signal comes, and a new style from SetCurrentFont would not be selected.
  FillStyles();
}

void FontChooser::FillStyles() {
  // An empty edit leaves wantedStyle_ alone, so it outlasts a face list without entries. A
  // fallback does replace it: after "Bold Italic" has fallen back to "Regular", the next fill
  // looks for "Regular".
  if (!styleEdit_->text().isEmpty()) wantedStyle_ = styleEdit_->text();
  const QString face =
      faceList_->currentItem() != nullptr ? faceList_->currentItem()->text() : QString();
  {
    const QSignalBlocker quiet(styleList_);
    styleList_->clear();
    styleList_->addItems(QFontDatabase::styles(face));
  }
  QList<QListWidgetItem*> hits = styleList_->findItems(wantedStyle_, Qt::MatchFixedString);
  for (const char* plain : {"Regular", "Normal", "Book", "Roman"}) {
    if (!hits.isEmpty()) break;
    hits = styleList_->findItems(QString::fromLatin1(plain), Qt::MatchFixedString);
  }
  if (!hits.isEmpty()) {
    styleList_->setCurrentItem(hits.first());
  } else if (styleList_->count() > 0) {
    styleList_->setCurrentRow(0);
  }
  styleEdit_->setText(styleList_->currentItem() != nullptr ? styleList_->currentItem()->text()
                                                           : QString());
  FillSizes();
}

void FontChooser::FillSizes() {
  const QString face =
      faceList_->currentItem() != nullptr ? faceList_->currentItem()->text() : QString();
  QList<int> sizes = QFontDatabase::isSmoothlyScalable(face, styleEdit_->text())
                         ? QFontDatabase::standardSizes()
                         : QFontDatabase::smoothSizes(face, styleEdit_->text());
  if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
  // The edit decides, not the list: if it holds 13 and the new sizes lack 13, no row is selected,
  // the edit keeps 13 and CurrentFont still returns it.
  const QString shown = sizeEdit_->text();
  {
    const QSignalBlocker quiet(sizeList_);
    sizeList_->clear();
    for (const int size : sizes) sizeList_->addItem(QString::number(size));
    const QList<QListWidgetItem*> hits = sizeList_->findItems(shown, Qt::MatchExactly);
    if (!hits.isEmpty()) sizeList_->setCurrentItem(hits.first());
  }
  ShowSample();
}

void FontChooser::ShowSample() { sample_->setFont(CurrentFont()); }
