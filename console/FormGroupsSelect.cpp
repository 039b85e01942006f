/*
 * Shows a modal list from which several group names can be picked. No names are kept from one show
 * to the next: showEvent asks the GroupNames callback and hands the answer to Fill, so the
 * callback has to be set before the show and the selection read before the next one.
 */
#include "FormGroupsSelect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFGroupsSelect::TFGroupsSelect(QWidget* parent) : QDialog(parent) {
  setObjectName("FGroupsSelect");
  setWindowTitle(QStringLiteral("Wybór grup"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* caption = new QLabel(QStringLiteral("Wybierz grupy:"), this);
  UGroups = new QListWidget(this);
  UGroups->setObjectName("UGroups");
  UGroups->setSelectionMode(QAbstractItemView::ExtendedSelection);
  UGroups->setSortingEnabled(true);
  BBOK = new QPushButton(QStringLiteral("OK"), this);
  BBOK->setObjectName("BBOK");
  BBOK->setDefault(true);
  BBAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
  BBAnuluj->setObjectName("BBAnuluj");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BBOK);
  buttons->addWidget(BBAnuluj);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(UGroups, 1);
  layout->addLayout(buttons);
  setFixedSize(218, 291);

  connect(BBOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BBAnuluj, &QPushButton::clicked, this, &QDialog::reject);
}

void TFGroupsSelect::Fill(const QStringList& names) {
  UGroups->clear();
  UGroups->addItems(names);
  UGroups->sortItems();
  UGroups->clearSelection();
  // Clearing the selection leaves the current row as it is; -1 removes that too.
  UGroups->setCurrentRow(-1);
}

void TFGroupsSelect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Calling an empty std::function throws, so without a callback the list is just emptied.
  Fill(GroupNames ? GroupNames() : QStringList());
}
