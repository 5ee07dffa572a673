#include "platform/ui/file_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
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
}  // namespace

bool TFileDialog::Execute(QWidget* parent) {
  QFileDialog dialog(parent, Title);
  dialog.setObjectName(kind_ == SaveKind ? QStringLiteral("saveDialog") : QStringLiteral("openDialog"));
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
  if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    const QStringList parts = Filter.split(u'|');
    for (int i = 0; i < combo->count() && 2 * i < parts.size(); ++i) combo->setItemText(i, parts[2 * i]);
  }
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.isEmpty()) {
    dialog.setDirectory(QFileInfo(FileName).absolutePath());
    dialog.selectFile(FileName);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first();
  // the dialog hands back the filter tidied of double blanks: find it by its tidied form
  for (qsizetype i = 0; i < filters.size(); ++i)
    if (filters[i].simplified() == dialog.selectedNameFilter().simplified()) FilterIndex = static_cast<int>(i) + 1;
  return true;
}
