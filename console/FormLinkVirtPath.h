#pragma once
// The editor of one link or virtual path. The caller sets the caption, the destination's label
// and DialogMode before showing it, and reads the fields back after an OK.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFLinkVirtPath : public QDialog {
  Q_OBJECT
public:
  explicit TFLinkVirtPath(QWidget* parent = nullptr);

  QCheckBox* CBActive;
  QLineEdit* EName;
  QLineEdit* ELocation;
  QToolButton* BBSelectLocation;
  QLabel* LDestination;  // "Katalog docelowy:" for links, "Katalog mapowany:" for virtual paths
  QLineEdit* EDestination;
  QToolButton* BBSelectDestination;
  QPushButton* BBOK;
  QPushButton* BBAnuluj;

  // 0 add a link, 1 add a virtual path, 2 edit a link, 3 edit a virtual path; only the
  // caller reads it.
  int DialogMode = 0;

public slots:
  // Both folder buttons: the picked folder goes into the edit beside the button pressed.
  void BBSelectLocationClick();
};
