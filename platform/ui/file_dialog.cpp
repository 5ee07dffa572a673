#include "platform/ui/file_dialog.h"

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
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.isEmpty()) {
    dialog.setDirectory(QFileInfo(FileName).absolutePath());
    dialog.selectFile(FileName);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first();
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) FilterIndex = static_cast<int>(index) + 1;
  return true;
}
