#pragma once
// The editor of one link or virtual path. The caller sets the caption, the destination's label
// and DialogMode before showing it, and reads the fields back after an OK.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class LinkDialog : public QDialog {
  Q_OBJECT
public:
  explicit LinkDialog(QWidget* parent = nullptr);

  QCheckBox* activeCheck;
  QLineEdit* nameEdit;
  QLineEdit* locationEdit;
  QToolButton* selectLocationButton;
  QLabel* destinationLabel;  // "Katalog docelowy:" for links, "Katalog mapowany:" for virtual paths
  QLineEdit* destinationEdit;
  QToolButton* selectDestinationButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

  // 0 add a link, 1 add a virtual path, 2 edit a link, 3 edit a virtual path; only the
  // caller reads it.
  int DialogMode = 0;

public slots:
  // Both folder buttons: the picked folder goes into the edit beside the button pressed.
  void pickFolder();
};
