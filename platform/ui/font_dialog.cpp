#include "platform/ui/font_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include "platform/ui/error_guard.h"
#include "platform/ui/qt_colors.h"
#include "platform/ui/qt_font.h"

namespace {

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t SYMBOL_CHARSET = 2;

struct NamedColor {
  const char* name;
  TColor color;
};

// The sixteen colours of the classic text colour list, in its order.
constexpr std::array<NamedColor, 16> kTextColors{{
    {"Black", RgbColor(0, 0, 0)},
    {"Maroon", RgbColor(128, 0, 0)},
    {"Green", RgbColor(0, 128, 0)},
    {"Olive", RgbColor(128, 128, 0)},
    {"Navy", RgbColor(0, 0, 128)},
    {"Purple", RgbColor(128, 0, 128)},
    {"Teal", RgbColor(0, 128, 128)},
    {"Gray", RgbColor(128, 128, 128)},
    {"Silver", RgbColor(192, 192, 192)},
    {"Red", RgbColor(255, 0, 0)},
    {"Lime", RgbColor(0, 255, 0)},
    {"Yellow", RgbColor(255, 255, 0)},
    {"Blue", RgbColor(0, 0, 255)},
    {"Fuchsia", RgbColor(255, 0, 255)},
    {"Aqua", RgbColor(0, 255, 255)},
    {"White", RgbColor(255, 255, 255)},
}};

// Qt's writing systems have no code pages; the Windows character set that serves each script.
// Central European, Baltic and Turkish are all "Latin" here and get the ANSI set.
std::uint8_t CharsetOfWritingSystem(QFontDatabase::WritingSystem system) {
  switch (system) {
    case QFontDatabase::Latin: return ANSI_CHARSET;
    case QFontDatabase::Greek: return 161;
    case QFontDatabase::Cyrillic: return 204;
    case QFontDatabase::Hebrew: return 177;
    case QFontDatabase::Arabic: return 178;
    case QFontDatabase::Thai: return 222;
    case QFontDatabase::Vietnamese: return 163;
    case QFontDatabase::Japanese: return 128;
    case QFontDatabase::Korean: return 129;
    case QFontDatabase::SimplifiedChinese: return 134;
    case QFontDatabase::TraditionalChinese: return 136;
    case QFontDatabase::Symbol: return SYMBOL_CHARSET;
    default: return DEFAULT_CHARSET;
  }
}

// A face that covers Latin gets the ANSI set, as the Windows dialog gives a western face.
std::uint8_t CharsetOfFace(const QString& family) {
  const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
  if (systems.contains(QFontDatabase::Latin)) return ANSI_CHARSET;
  for (const QFontDatabase::WritingSystem system : systems) {
    const std::uint8_t charset = CharsetOfWritingSystem(system);
    if (charset != DEFAULT_CHARSET) return charset;
  }
  return DEFAULT_CHARSET;
}

std::string ToFaceName(const QString& family) { return family.toLatin1().toStdString(); }

bool SameFaceName(const std::string& a, const std::string& b) {
  return QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) == 0;
}

// The size in whole points that the chooser starts from; it offers whole points only.
int StartingPoints(const TFont& font, const QFont& shown, int pixelsPerInch) {
  int points = 0;
  if (font.Height < 0) {
    points = font.Size(pixelsPerInch);
  } else if (font.Height > 0) {
    points = MulDiv(shown.pixelSize(), 72, pixelsPerInch);
  } else {
    points = QFontInfo(shown).pointSize();
  }
  return std::max(points, 1);
}

QIcon Swatch(TColor color) {
  QPixmap pixmap(24, 12);
  pixmap.fill(ToQColor(color));
  return QIcon(pixmap);
}

// The face, style and size lists, the effects, a sample and the script, built over QFontDatabase.
// (Qt's own font dialog asks the database for the font of a face that has no styles, which some
// Windows font sets have: it reads through a null pointer there.) Only faces that have styles and
// scale are listed. Enter and Escape are left to the dialog around it.
class FontChooser : public QWidget {
public:
  explicit FontChooser(QWidget* parent) : QWidget(parent) {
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
    for (int i = 0; i < QFontDatabase::WritingSystemsCount; ++i)
      scripts_->addItem(
          QFontDatabase::writingSystemName(static_cast<QFontDatabase::WritingSystem>(i)));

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

    QObject::connect(faceList_, &QListWidget::currentTextChanged, this,
                     [this](const QString& face) {
                       if (face.isEmpty()) return;
                       if (!faceEdit_->hasFocus()) faceEdit_->setText(face);
                       FillStyles();
                     });
    QObject::connect(styleList_, &QListWidget::currentTextChanged, this,
                     [this](const QString& style) {
                       if (style.isEmpty()) return;
                       styleEdit_->setText(style);
                       FillSizes();
                     });
    QObject::connect(sizeList_, &QListWidget::currentTextChanged, this,
                     [this](const QString& size) {
                       if (size.isEmpty() || sizeEdit_->hasFocus()) return;
                       sizeEdit_->setText(size);
                       ShowSample();
                     });
    // typing a face picks the first one that starts so; typing a size takes it as it is
    QObject::connect(faceEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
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
    FillFaces();
  }

  QComboBox* Scripts() const { return scripts_; }

  void SetCurrentFont(const QFont& font) {
    wantedStyle_ = font.styleName().isEmpty() ? QFontDatabase::styleString(font) : font.styleName();
    styleEdit_->clear();
    sizeEdit_->setText(QString::number(font.pointSize() > 0 ? font.pointSize() : 12));
    SelectFace(font.family());
    strikeOut_->setChecked(font.strikeOut());
    underline_->setChecked(font.underline());
    ShowSample();
  }

  QFont CurrentFont() const {
    QFont font(faceList_->currentItem() != nullptr ? faceList_->currentItem()->text()
                                                   : faceEdit_->text());
    const int points = sizeEdit_->text().toInt();
    if (points > 0) font.setPointSize(points);
    const QString style = styleEdit_->text();
    const int weight = QFontDatabase::weight(font.family(), style);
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

private:
  void FillFaces() {
    const QString current =
        faceList_->currentItem() != nullptr ? faceList_->currentItem()->text() : faceEdit_->text();
    const auto system = static_cast<QFontDatabase::WritingSystem>(scripts_->currentIndex());
    QStringList faces;
    for (const QString& face : QFontDatabase::families(system)) {
      if (QFontDatabase::isPrivateFamily(face) || QFontDatabase::styles(face).isEmpty()) continue;
      if (!QFontDatabase::isSmoothlyScalable(face) && !QFontDatabase::isScalable(face)) continue;
      faces << face;
    }
    {
      const QSignalBlocker quiet(faceList_);
      faceList_->clear();
      faceList_->addItems(faces);
    }
    SelectFace(current);
  }

  // The face named so, in any case; else the first one listed.
  void SelectFace(const QString& face) {
    QList<QListWidgetItem*> hits = faceList_->findItems(face, Qt::MatchExactly);
    if (hits.isEmpty()) hits = faceList_->findItems(face, Qt::MatchFixedString);
    if (!hits.isEmpty()) {
      faceList_->setCurrentItem(hits.first());
    } else if (faceList_->count() > 0) {
      faceList_->setCurrentRow(0);
    }
    if (faceList_->currentItem() != nullptr) faceEdit_->setText(faceList_->currentItem()->text());
    FillStyles();
  }

  void FillStyles() {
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

  void FillSizes() {
    const QString face =
        faceList_->currentItem() != nullptr ? faceList_->currentItem()->text() : QString();
    QList<int> sizes = QFontDatabase::isSmoothlyScalable(face, styleEdit_->text())
                           ? QFontDatabase::standardSizes()
                           : QFontDatabase::smoothSizes(face, styleEdit_->text());
    if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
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

  void ShowSample() { sample_->setFont(CurrentFont()); }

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

// One showing of the dialog: the widgets and what the user has done in them so far.
class Showing {
public:
  Showing(const TFont& start, int pixelsPerInch, QWidget* parent)
      : start_(start), pixelsPerInch_(pixelsPerInch), window_(parent) {
    window_.setWindowTitle(QStringLiteral("Font"));

    chooser_ = new FontChooser(&window_);
    chooser_->setObjectName(QStringLiteral("fontChooser"));
    chooser_->SetCurrentFont(ChooserFont());
    const QFont shown = chooser_->CurrentFont();
    shownFamily_ = shown.family();
    shownPoints_ = shown.pointSize();

    colorList_ = new QComboBox(&window_);
    colorList_->setObjectName(QStringLiteral("colorList"));
    for (const NamedColor& entry : kTextColors) {
      colorList_->addItem(Swatch(entry.color), QString::fromLatin1(entry.name), entry.color);
    }
    int startEntry = ListedColorEntry();
    if (startEntry < 0) {
      // a colour the list lacks (from a setup file, or a system colour the palette shows
      // otherwise) gets an entry of its own, so that Apply keeps it exactly
      colorList_->addItem(Swatch(start_.Color), QStringLiteral("Custom"), start_.Color);
      startEntry = colorList_->count() - 1;
    }
    colorList_->setCurrentIndex(startEntry);
    auto* colorLabel = new QLabel(QStringLiteral("&Color:"), &window_);
    colorLabel->setBuddy(colorList_);

    okButton_ = new QPushButton(QStringLiteral("OK"), &window_);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), &window_);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    applyButton_ = new QPushButton(QStringLiteral("&Apply"), &window_);
    applyButton_->setObjectName(QStringLiteral("applyButton"));

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colorList_);
    colorRow->addStretch(1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(okButton_);
    buttonRow->addWidget(cancelButton_);
    buttonRow->addWidget(applyButton_);
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(chooser_, 1);
    layout->addLayout(colorRow);
    layout->addSpacing(6);
    layout->addLayout(buttonRow);

    QObject::connect(colorList_, &QComboBox::activated, &window_, [this] { colorPicked_ = true; });
    QObject::connect(chooser_->Scripts(), &QComboBox::activated, &window_, [this](int index) {
      scriptPicked_ = true;
      scriptCharset_ = CharsetOfWritingSystem(static_cast<QFontDatabase::WritingSystem>(index));
    });
    QObject::connect(okButton_, &QPushButton::clicked, &window_, &QDialog::accept);
    QObject::connect(cancelButton_, &QPushButton::clicked, &window_, &QDialog::reject);

    window_.setSizeGripEnabled(true);
    window_.resize(QSize(600, 440).expandedTo(window_.minimumSizeHint()));
  }

  QDialog& Window() { return window_; }
  QPushButton* ApplyButton() const { return applyButton_; }

  // What OK hands back: the colour and the character set stay unless the user chose them.
  TFont Accepted() const {
    TFont font = OnScreen();
    font.Color = colorPicked_ ? SelectedColor().value_or(start_.Color) : start_.Color;
    if (scriptPicked_) {
      font.Charset = scriptCharset_;
    } else if (!SameFaceName(font.Name(), start_.Name())) {
      font.Charset = CharsetOfFace(chooser_->CurrentFont().family());
    }
    return font;
  }

  // What Apply hands out: the colour shown in the list counts even when not picked.
  TFont Applied(const TFont& held) const {
    TFont font = OnScreen();
    font.Color = SelectedColor().value_or(held.Color);
    font.Charset = scriptPicked_ ? scriptCharset_ : held.Charset;
    return font;
  }

private:
  // The chooser lists installed families only: show it the face that stands in for ours, with the
  // style name that face really has ("Book", "Oblique"), without which it may settle on an oblique
  // twin of an italic face, or on the first style it lists.
  QFont ChooserFont() const {
    QFont font = ToQFont(start_);
    const QFontInfo standIn(font);
    font.setFamily(standIn.family());
    font.setPointSize(StartingPoints(start_, font, pixelsPerInch_));
    font.setStyleName(standIn.styleName());
    return font;
  }

  // The entry that shows the starting colour as the palette paints it, -1 when none does.
  int ListedColorEntry() const {
    const TColor color = FromQColor(ToQColor(start_.Color));
    for (std::size_t i = 0; i < kTextColors.size(); ++i) {
      if (kTextColors[i].color == color) return static_cast<int>(i);
    }
    return -1;
  }

  std::optional<TColor> SelectedColor() const {
    if (colorList_->currentIndex() < 0) return std::nullopt;
    return colorList_->currentData().toInt();
  }

  // Name, Height and Style as the chooser shows them; what the user left alone stays exactly as
  // it was, so a substituted face keeps its own name and an odd pixel height is not rounded.
  TFont OnScreen() const {
    const QFont shown = chooser_->CurrentFont();
    TFont font = start_;
    if (shown.family() != shownFamily_) font.SetName(ToFaceName(shown.family()));
    if (shown.pointSize() != shownPoints_ && shown.pointSize() > 0) {
      font.Height = -MulDiv(shown.pointSize(), pixelsPerInch_, 72);
    }
    TFontStyles style = 0;
    if (shown.weight() > QFont::Normal) style |= fsBold;
    if (shown.style() != QFont::StyleNormal) style |= fsItalic;
    if (shown.underline()) style |= fsUnderline;
    if (shown.strikeOut()) style |= fsStrikeOut;
    font.Style = style;
    return font;
  }

  const TFont start_;
  const int pixelsPerInch_;
  QDialog window_;
  FontChooser* chooser_ = nullptr;
  QComboBox* colorList_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QString shownFamily_;
  int shownPoints_ = 0;
  bool colorPicked_ = false;
  bool scriptPicked_ = false;
  std::uint8_t scriptCharset_ = DEFAULT_CHARSET;
};

}  // namespace

FontDialog::FontDialog(int pixelsPerInch, QObject* parent)
    : QObject(parent), pixelsPerInch_(pixelsPerInch) {}

FontDialog::~FontDialog() = default;

bool FontDialog::Execute(QWidget* parent) {
  Showing showing(Font, pixelsPerInch_, parent);
  QObject::connect(showing.ApplyButton(), &QPushButton::clicked, &showing.Window(),
                   [this, &showing] {
                     Font = showing.Applied(Font);
                     if (OnApply)
                       RunGuarded([this, &showing] { OnApply(this, &showing.Window()); });
                   });
  if (showing.Window().exec() != QDialog::Accepted) return false;
  Font = showing.Accepted();
  return true;
}
