#pragma once
// Nodes of the group and user trees: each node below the root owns its group or user record.
#include "model/config_records.h"

#include <QTreeWidgetItem>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>

// Names in the order the daemon keeps them: compared character by character with the ASCII
// letters of either case as one ("alpha" before "Staff"), other characters by their code.
inline bool NameLess(const QString& a, const QString& b) {
  const auto folded = [](QChar c) { return c >= 'A' && c <= 'Z' ? c.unicode() + ('a' - 'A') : c.unicode(); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](QChar x, QChar y) { return folded(x) < folded(y); });
}

template <typename Node>
class RecordItem : public QTreeWidgetItem {
public:
  RecordItem(QTreeWidgetItem* root, const QString& text, std::unique_ptr<Node> record)
      : QTreeWidgetItem(root, {text}), Record(std::move(record)) {}
  std::unique_ptr<Node> Record;

  // The tree sorts its nodes by this.
  bool operator<(const QTreeWidgetItem& other) const override { return NameLess(text(0), other.text(0)); }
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

// The node that holds the record; null when none does.
template <typename Node>
QTreeWidgetItem* ItemOf(QTreeWidget* tree, const Node* record) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (RecordOf<Node>(root->child(i)) == record) return root->child(i);
  }
  return nullptr;
}

template <typename Node>
void ForEachRecord(QTreeWidget* tree, const std::function<void(Node&)>& visit) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (Node* record = RecordOf<Node>(root->child(i))) visit(*record);
  }
}
