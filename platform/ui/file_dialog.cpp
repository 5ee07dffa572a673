#include "platform/ui/file_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {
// "desc|pattern|desc|pattern" as Qt's name filters; the patterns stay hidden behind the
// descriptions, so the user reads the descriptions as they are written.
QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') + u')';
  return filters;
}

// Qt's file dialog keeps its last folder, history and view in a settings file under the user's
// home folder. This program keeps no settings: those of the dialog go to a path inside a device
// file, which can be neither read nor created.
void KeepNoDialogSettings() {
  static const bool redirected = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    return true;
  }();
  (void)redirected;
}
}  // namespace

bool TFileDialog::Execute(QWidget* parent) {
  KeepNoDialogSettings();
  QFileDialog dialog(parent, Title);
  dialog.setObjectName(kind_ == SaveKind ? QStringLiteral("saveDialog")
                                         : QStringLiteral("openDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(kind_ == SaveKind ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (kind_ == SaveKind) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(DefaultExt);
  dialog.setSizeGripEnabled(true);
  const QStringList filters = NameFilters(Filter);
  dialog.setNameFilters(filters);
  // the dialog tidies blanks in what it shows; the descriptions are shown as they are written
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (combo) {
    const QStringList parts = Filter.split(u'|');
    for (int i = 0; i < combo->count(); ++i) {
      const qsizetype description = qsizetype{2} * i;  // descriptions and patterns alternate
      if (description >= parts.size()) break;
      combo->setItemText(i, parts[description]);
    }
  }
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) {
    dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (combo && combo->currentIndex() != FilterIndex - 1) {
      // the entry is found by its shown text, which no longer is the tidied one: pick it by place
      combo->setCurrentIndex(FilterIndex - 1);
      emit combo->activated(FilterIndex - 1);  // applies its pattern, as a pick by the user does
    }
  }
  if (!FileName.isEmpty()) {
    dialog.setDirectory(QFileInfo(FileName).absolutePath());
    dialog.selectFile(FileName);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first();
  // the entry by its place in the list: its text is the description alone, not the filter
  if (combo && combo->currentIndex() >= 0) FilterIndex = combo->currentIndex() + 1;
  return true;
}
