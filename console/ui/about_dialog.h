#pragma once
// The about box. Its link only reports the click; the owner opens the address.
#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
  Q_OBJECT
public:
  explicit AboutDialog(QWidget* parent = nullptr);

  QLabel* documentationLink;  // the link to the program's documentation
  QPushButton* okButton;

signals:
  void LinkClicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
