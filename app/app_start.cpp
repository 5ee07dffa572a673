#include "app/app_start.h"

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "app/form1.h"
#include "help/u_help.h"
#include "platform/ui/qt_font.h"
#include "core/tfont.h"

int RunSerivox(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the program
  InstallFontSubstitutions();
  int pixelsPerInch = kDesignPixelsPerInch;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    pixelsPerInch = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));

  // the character type's locale as the environment names it, by the usual precedence
  const char* locale = "";
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  auto* mainWindow = new TForm1(nullptr, nullptr, pixelsPerInch, CodePageOfLocale(locale));
  auto* helpWindow = new TForm2();
  helpWindow->SetMainWindow(mainWindow);
  Form2 = helpWindow;
  mainWindow->show();
  const int result = QApplication::exec();
  delete helpWindow;
  delete mainWindow;  // closes the port if it is still open
  return result;
}
