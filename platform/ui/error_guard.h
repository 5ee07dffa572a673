#pragma once
// The one guard every handler runs through: an exception ends the handler and is shown in the
// application's error box. Qt never sees an exception.
#include <QString>
#include <functional>
#include <string>

void RunGuarded(const std::function<void()>& handler);

class QAction;
class QObject;
// Runs handler(action) through the guard whenever the menu item is chosen.
void ConnectGuarded(QAction* action, const std::function<void(QObject* sender)>& handler);

// A message box with one OK button and the stop icon, titled with the application's title; the
// text gets the period rule. message is UTF-8.
void ShowErrorBox(const std::string& message);

// Tests catch the boxes instead of showing them; an empty sink restores the real box.
using ErrorBoxSink = std::function<void(const QString& title, const QString& text)>;
void SetErrorBoxSink(ErrorBoxSink sink);
