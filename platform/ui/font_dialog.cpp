#include "platform/ui/font_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>

#include "platform/ui/error_guard.h"
#include "platform/ui/font_chooser.h"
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
