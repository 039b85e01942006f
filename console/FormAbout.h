#pragma once
// The about box. Its link only reports the click; the owner opens the address.
#include <QDialog>

class QLabel;
class QPushButton;

class TFAbout : public QDialog {
  Q_OBJECT
public:
  explicit TFAbout(QWidget* parent = nullptr);

  QLabel* StaticText7;  // the link to the program's documentation
  QPushButton* BBOK;

signals:
  void LinkClicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
