#include "app/app_start.h"

#include <QApplication>
#include <QScreen>
#include <cmath>

#include "app/form1.h"
#include "help/u_help.h"
#include "platform/ui/qt_font.h"
#include "core/tfont.h"

int RunSerivox(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.serivox.Serivox"));  // its desktop entry  // the main window's close ends the program
  InstallFontSubstitutions();
  int pixelsPerInch = kDesignPixelsPerInch;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    pixelsPerInch = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));

  auto* mainWindow = new TForm1(nullptr, nullptr, pixelsPerInch);
  auto* helpWindow = new TForm2();
  helpWindow->SetMainWindow(mainWindow);
  Form2 = helpWindow;
  mainWindow->show();
  const int result = QApplication::exec();
  delete helpWindow;
  delete mainWindow;  // closes the port if it is still open
  return result;
}
