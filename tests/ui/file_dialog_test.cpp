// The setup file dialogs: what each remembers between showings, and what they leave on disk.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/form1.h"
#include "platform/ui/file_dialog.h"
#include "tests/tools/form_fixture.h"

namespace {

struct Shown {
  int filterEntry = -1;  // 0-based, as the list of the dialog shows it
  QStringList patterns;  // what the file view lists
};

// Answers the next file dialog: moves its filter list by `steps` entries with the arrow keys as
// the user would, then types `name` and presses OK, or cancels when name is empty.
void Answer(Shown* shown, int steps, const QString& name) {
  QTimer::singleShot(0, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_TRUE(combo && model);
    shown->filterEntry = combo->currentIndex();
    shown->patterns = model->nameFilters();
    for (int i = 0; i < std::abs(steps); ++i)
      QTest::keyClick(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    if (name.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    static_cast<QDialog*>(dialog)->accept();
  });
}

struct DialogCase {
  const char* name;
  std::function<TFileDialog*(TForm1&)> dialog;
};

class FileDialogTest : public FormFixture, public ::testing::WithParamInterface<DialogCase> {
protected:
  bool Run(Shown* shown, int steps, const QString& name) {
    Answer(shown, steps, name);
    return GetParam().dialog(*form)->Execute(form.get());
  }
  QTemporaryDir dir;
};

TEST_P(FileDialogTest, ReopensWithTheFilterEntryOfItsLastOk) {
  const QString file = dir.filePath("a.cst");
  Shown shown;
  ASSERT_TRUE(Run(&shown, +1, file));  // first showing: "...(cst)"; the user picks "all"
  EXPECT_EQ(shown.filterEntry, 0);
  EXPECT_EQ(shown.patterns, QStringList({"*.cst"}));

  EXPECT_FALSE(Run(&shown, -1, QString()));  // back to the first entry, but cancelled
  EXPECT_EQ(shown.filterEntry, 1);
  EXPECT_EQ(shown.patterns, QStringList({"*"}));

  ASSERT_TRUE(Run(&shown, -1, file));  // a cancel remembers nothing; this OK does
  EXPECT_EQ(shown.filterEntry, 1);
  EXPECT_EQ(shown.patterns, QStringList({"*"}));

  Run(&shown, 0, QString());
  EXPECT_EQ(shown.filterEntry, 0);
  EXPECT_EQ(shown.patterns, QStringList({"*.cst"}));
}

// Opening, cancelling and using each dialog, run in a child process whose home folder is an empty
// folder (Qt reads the home folder once per process). Nothing may appear in it.
TEST_P(FileDialogTest, LeaveNothingInTheHomeFolder) {
  if (qEnvironmentVariableIsSet("SERIVOX_TEST_EMPTY_HOME")) {
    const QString file = dir.filePath("b.cst");
    QFile(file).open(QIODevice::WriteOnly);
    Shown shown;
    EXPECT_FALSE(Run(&shown, 0, QString()));
    EXPECT_TRUE(Run(&shown, +1, file));
    EXPECT_TRUE(Run(&shown, 0, file));
    return;
  }
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home.path());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    environment.remove(name);
  environment.insert("SERIVOX_TEST_EMPTY_HOME", "1");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  const QString filter =
      QStringLiteral("--gtest_filter=*FileDialogTest.LeaveNothingInTheHomeFolder/") +
      GetParam().name;
  child.start(QCoreApplication::applicationFilePath(), {filter});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0);

  QStringList left;
  QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) left << it.next();
  EXPECT_EQ(left, QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, FileDialogTest,
    ::testing::Values(DialogCase{"Save", [](TForm1& f) { return f.SaveDialog1; }},
                      DialogCase{"Load", [](TForm1& f) { return f.OpenDialog1; }}),
    [](const ::testing::TestParamInfo<DialogCase>& row) { return std::string(row.param.name); });

}  // namespace
