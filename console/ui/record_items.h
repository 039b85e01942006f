#pragma once
// Nodes of the group and user trees: each node below the root owns its group or user record.
#include "model/config_records.h"

#include <QTreeWidgetItem>
#include <QTreeWidget>
#include <functional>
#include <memory>

template <typename Node>
class RecordItem : public QTreeWidgetItem {
public:
  RecordItem(QTreeWidgetItem* root, const QString& text, std::unique_ptr<Node> record)
      : QTreeWidgetItem(root, {text}), Record(std::move(record)) {}
  std::unique_ptr<Node> Record;
};

using GroupItem = RecordItem<GroupNode>;
using UserItem = RecordItem<UserNode>;

// The record of a tree node; null for the root.
template <typename Node>
Node* RecordOf(QTreeWidgetItem* item) {
  auto* record = dynamic_cast<RecordItem<Node>*>(item);
  return record ? record->Record.get() : nullptr;
}

// The tree's selected record, when exactly one node other than the root is selected.
template <typename Node>
Node* SelectedRecord(QTreeWidget* tree) {
  const QList<QTreeWidgetItem*> selected = tree->selectedItems();
  return selected.size() == 1 ? RecordOf<Node>(selected.front()) : nullptr;
}

template <typename Node>
void ForEachRecord(QTreeWidget* tree, const std::function<void(Node&)>& visit) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (Node* record = RecordOf<Node>(root->child(i))) visit(*record);
  }
}
