/*
 * Keeps five window choices as text in an INI file and reads them back as optionals. Each Keep
 * function turns its value into a word and passes it to Write, which opens the file, sets one key
 * and syncs. ReadKeptChoices looks up the same keys and turns the words back, so the two
 * directions must agree on keys and wording.
 */
#include "app/kept_choices.h"

#include <QSettings>
#include <QStandardPaths>
#include <string>

namespace {

// Renaming a key orphans the values already stored under the old one.
constexpr const char* kTimes = "times";
constexpr const char* kLineEnd = "line-end";
constexpr const char* kFlow = "flow";
constexpr const char* kPlot = "plot";
constexpr const char* kFreeWindow = "free-window";

void Write(const char* key, const QString& value) {
  QSettings settings(KeptChoicesFile(), QSettings::IniFormat);
  settings.setValue(QString::fromLatin1(key), value);
  settings
      .sync();  // a program killed later keeps it; a folder that cannot be written keeps nothing
}

QString OnOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The match is exact and case-sensitive: "on" gives true, "off" gives false, while "ON", "1" or a
// missing key gives none rather than false.
std::optional<bool> ReadOnOff(const QSettings& settings, const char* key) {
  const QString value = settings.value(QString::fromLatin1(key)).toString();
  if (value == QStringLiteral("on")) return true;
  if (value == QStringLiteral("off")) return false;
  return std::nullopt;
}

}  // namespace

QString KeptChoicesFile() {
  // Linux: $XDG_CONFIG_HOME or ~/.config; Windows: the user's AppData (Local)
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/serivox/serivox.ini");
}

KeptChoices ReadKeptChoices() {
  const QSettings settings(KeptChoicesFile(), QSettings::IniFormat);
  KeptChoices choices;
  choices.times = ReadOnOff(settings, kTimes);
  choices.plot = ReadOnOff(settings, kPlot);
  choices.freeWindow = ReadOnOff(settings, kFreeWindow);
  const std::string lineEnd =
      settings.value(QString::fromLatin1(kLineEnd)).toString().toStdString();
  choices.lineEnd = LineEndNamed(lineEnd);
  const std::string flow = settings.value(QString::fromLatin1(kFlow)).toString().toStdString();
  choices.flow = FlowControlNamed(flow);
  return choices;
}

void KeepTimes(bool on) { Write(kTimes, OnOff(on)); }
// The name written here has to be one that LineEndNamed recognises, or the choice is lost at the
// next read.
void KeepLineEnd(LineEnd end) { Write(kLineEnd, QString::fromLatin1(LineEndName(end))); }
void KeepFlowControl(TVaFlowControl flow) {
  Write(kFlow, QString::fromLatin1(FlowControlName(flow)));
}
void KeepPlot(bool open) { Write(kPlot, OnOff(open)); }
void KeepFreeWindow(bool on) { Write(kFreeWindow, OnOff(on)); }
