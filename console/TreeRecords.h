#pragma once
// Nodes of the group and user trees: each node below the root owns its group or user record.
#include "Defines.h"

#include <QTreeWidgetItem>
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
