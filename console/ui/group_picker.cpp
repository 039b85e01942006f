/*
 * Shows a modal list of group names from which several can be picked. Each show refills the list
 * through the GroupNames callback, so no selection survives from an earlier use. OK and Cancel
 * only end the dialog with their result; the selection is not read here.
 */
#include "ui/group_picker.h"

#include "ui/record_items.h"
#include "ui/widget_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

GroupPicker::GroupPicker(QWidget* parent) : QDialog(parent) {
  setObjectName("groupPicker");
  setWindowTitle(QStringLiteral("Wybór grup"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* caption = new QLabel(QStringLiteral("Wybierz grupy:"), this);
  groupList = new QListWidget(this);
  groupList->setObjectName("groupList");
  // Ctrl and Shift extend the selection; a plain click starts a new one.
  groupList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  groupList->setSortingEnabled(false);  // Fill sorts the names as the daemon does
  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName("okButton");
  okButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
  cancelButton->setObjectName("cancelButton");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(groupList, 1);
  layout->addLayout(buttons);
  setFixedSize(218, 291);
  FitTitle(*this);

  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void GroupPicker::Fill(const QStringList& names) {
  groupList->clear();
  // The argument is const, so a copy is sorted.
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(), NameLess);
  groupList->addItems(sorted);
  groupList->clearSelection();
  // clearSelection leaves the current item in place, so it is dropped separately.
  groupList->setCurrentRow(-1);
}

void GroupPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Calling an empty std::function would throw; without a source the list is just empty.
  Fill(GroupNames ? GroupNames() : QStringList());
}
