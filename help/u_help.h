#pragma once
// The help window: usage text and three wiring drawings; hidden and shown, never destroyed.
#include <QMainWindow>

class TForm2;
extern TForm2* Form2;

class TForm2 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm2(QWidget* parent = nullptr);

  void Exit1Click(QObject* Sender);
  void Szintvizsgl1Click(QObject* Sender);
  void Illeszt11Click(QObject* Sender);
  void Illeszt21Click(QObject* Sender);
  void Help1Click(QObject* Sender);

protected:
  void closeEvent(QCloseEvent* event) override;
};
