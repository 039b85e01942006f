#pragma once
// The IP access page and the directory rights page: the server, the groups and the users share
// their layout, and the names of their controls differ only by the holder's word in front
// ("server", "group", "user").
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStyle;
class QToolButton;
class QTreeWidget;
class QWidget;

struct IPPage {
  QWidget* Page;
  QTreeWidget* List;
  QGroupBox* Box;
  QLineEdit* NewMask;
  QRadioButton* Allow;
  QRadioButton* Deny;
  QPushButton* Add;
  QPushButton* Change;
  QPushButton* Remove;
  QPushButton* Up;
  QPushButton* Down;
};

IPPage BuildIPPage(const QString& holder, bool columnFillsList, QStyle* style);

struct DirPage {
  QWidget* Page;
  QLineEdit* NewDir;
  QToolButton* SelectDir;
  QPushButton* Add;
  QPushButton* Remove;
  QTreeWidget* List;
};

DirPage BuildDirPage(const QString& holder, QStyle* style);
