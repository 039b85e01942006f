#pragma once
// The picker of a user's groups: every group of the model, none preselected, several at once.
#include <QDialog>
#include <functional>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class GroupPicker : public QDialog {
  Q_OBJECT
public:
  explicit GroupPicker(QWidget* parent = nullptr);

  QListWidget* groupList;
  QPushButton* okButton;
  QPushButton* cancelButton;

  // Replaces the list with these names, sorted, nothing selected.
  void Fill(const QStringList& names);
  // Where the names come from at every show: the groups of the main window's tree.
  std::function<QStringList()> GroupNames;

protected:
  void showEvent(QShowEvent* event) override;  // fills the list
};
