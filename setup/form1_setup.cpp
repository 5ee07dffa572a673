// Saving and loading the setup file.
#include "app/form1.h"

void TForm1::SaveSetup1Click(QObject*) {}
void TForm1::LoadSetup1Click(QObject*) {}
