// The one-shot jobs, one request each (adding a group or user fetches it too). On "POSITIVE" the
// change is mirrored in the model and the window; any other reply leaves both as they were.
#include "jobs/job_thread.h"
#include "ui/main_window.h"
#include "ui/page_fill.h"
#include "ui/record_items.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <concepts>
#include <variant>

namespace {

// A user's memberships without one group, compared as the daemon compares names.
QString WithoutGroup(const QString& groups, const QString& name) {
  QString kept;
  for (const QString& member : groups.split('|', Qt::SkipEmptyParts)) {
    if (member.compare(name, Qt::CaseInsensitive) != 0) kept += member + '|';
  }
  return kept;
}

}  // namespace

// What adding and deleting need to know of the two kinds of holder.
struct HolderKind {
  QString Word;          // GROUP, USER
  QString Noun;          // Group, User
  QString CountCaption;  // of the status panel
  int Panel;
};

namespace {

const HolderKind GroupKind{"GROUP", "Group", QStringLiteral("Grup: "), 1};
const HolderKind UserKind{"USER", "User", QStringLiteral("Użytkowników: "), 2};

}  // namespace

template <typename Node>
Node* JobThread::AddHolder(const HolderKind& kind, QTreeWidget* tree, const QString& name) {
  QString value;
  if (!Ask(kind.Word + QStringLiteral(" ADD 0 ") + kind.Noun + QStringLiteral(" \"") + name + '"', value)) {
    return nullptr;
  }
  SetCancelEnabled(false);
  int32_t position = 0;
  TakeNumber(value, position);
  Node* added = nullptr;
  GuiStep([&] {
    // Every holder from the new one's position on moves one place down, as on the daemon.
    ForEachRecord<Node>(tree, [&](Node& node) {
      if (node.Index >= position) ++node.Index;
    });
    auto record = std::make_unique<Node>(false);
    record->Index = position;
    added = record.get();
    new RecordItem<Node>(tree->topLevelItem(0), name.toLower(), std::move(record));
    tree->sortItems(0, Qt::AscendingOrder);
  });
  // The model mirrors the daemon again; what follows only fetches.
  SetCancelEnabled(true);
  return added;
}

template <typename Node>
void JobThread::ShowHolderCount(const HolderKind& kind, QTreeWidget* tree) {
  GuiStep([&] {
    Window.statusPanels[kind.Panel]->setText(kind.CountCaption +
                                                  QString::number(tree->topLevelItem(0)->childCount()));
  });
}

template <typename Node>
Node* JobThread::DeleteSelectedHolder(const HolderKind& kind, QTreeWidget* tree, std::unique_ptr<Node>& removed) {
  Node* selected = nullptr;
  GuiStep([&] { selected = SelectedRecord<Node>(tree); });
  if (!selected) return nullptr;
  const int32_t position = selected->Index;
  QString value;
  if (!Ask(kind.Word + QStringLiteral(" DEL ") + QString::number(position) + ' ' + kind.Noun, value)) return nullptr;
  SetCancelEnabled(false);
  GuiStep([&] {
    ForEachRecord<Node>(tree, [&](Node& node) {
      if (node.Index > position) --node.Index;
    });
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
      if (RecordOf<Node>(root->child(i)) != selected) continue;
      Window.ForgetShown(selected);
      auto* item = static_cast<RecordItem<Node>*>(root->takeChild(i));
      removed = std::move(item->Record);
      delete item;
      break;
    }
  });
  ShowHolderCount<Node>(kind, tree);
  return removed.get();
}

void JobThread::AddGroup() {
  GroupNode* node = AddHolder<GroupNode>(GroupKind, Window.groupTree, NewGroupName);
  if (!node) return;
  node->Name = NewGroupName;
  DownloadGroup(*node, node->Index);
  ShowHolderCount<GroupNode>(GroupKind, Window.groupTree);
}

void JobThread::AddUser() {
  UserNode* node = AddHolder<UserNode>(UserKind, Window.userTree, NewUserName);
  if (!node) return;
  node->Login = NewUserName;
  DownloadUser(*node, node->Index);
  ShowHolderCount<UserNode>(UserKind, Window.userTree);
}

void JobThread::DeleteGroup() {
  std::unique_ptr<GroupNode> removed;
  if (!DeleteSelectedHolder<GroupNode>(GroupKind, Window.groupTree, removed)) return;
  // The daemon takes a deleted group out of every membership; so does the model, page included.
  const QString name = removed->Shadow->Name;
  GuiStep([&] {
    ForEachRecord<UserNode>(Window.userTree, [&](UserNode& user) {
      user.Groups = WithoutGroup(user.Groups, name);
      user.Shadow->Groups = WithoutGroup(user.Shadow->Groups, name);
    });
    Window.userGroupsEdit->setText(WithoutGroup(Window.userGroupsEdit->text(), name));
  });
}

void JobThread::DeleteUser() {
  std::unique_ptr<UserNode> removed;
  DeleteSelectedHolder<UserNode>(UserKind, Window.userTree, removed);
}

void JobThread::StopAfter(QToolButton* button, const QString& request) {
  bool pressed = false;
  GuiStep([&] { pressed = button->isChecked(); });
  if (!pressed) {
    // A click on an armed condition released the button; it cannot be taken back.
    GuiStep([&] { button->setChecked(true); });
    return;
  }
  QString value;
  if (!Ask(request, value)) GuiStep([&] { button->setChecked(false); });
}

void JobThread::StopAfterLogoff() { StopAfter(Window.stopAfterLogoffButton, QStringLiteral("SERVER STOPAFTERLOGOFF")); }

void JobThread::StopAfterTransfers() {
  StopAfter(Window.stopAfterTransfersButton, QStringLiteral("SERVER STOPAFTERTRANSFERS"));
}

void JobThread::SaveData() {
  QString value;
  Ask(QStringLiteral("SERVER SAVEDATA"), value);
}

void JobThread::StartStop() {
  QString caption;
  GuiStep([&] { caption = Window.startStopButton->text(); });
  QString value;
  Ask(caption == QStringLiteral("Start") ? QStringLiteral("SERVER START") : QStringLiteral("SERVER STOPNOW"), value);
}

void JobThread::GoOnlineOffline() {
  QString caption;
  GuiStep([&] { caption = Window.onlineOfflineButton->text(); });
  QString value;
  Ask(caption == QStringLiteral("Online") ? QStringLiteral("SERVER GOONLINE") : QStringLiteral("SERVER GOOFFLINE"),
      value);
}

void JobThread::KillConnection() {
  QString id;
  GuiStep([&] {
    const QList<QTreeWidgetItem*> rows = Window.activityList->selectedItems();
    if (!rows.isEmpty()) id = rows.front()->text(0);
  });
  if (id.isEmpty()) return;
  QString value;
  Ask(QStringLiteral("CONN ") + id + QStringLiteral(" KILL"), value);
}

void JobThread::ToggleConnsInform() {
  QString caption;
  GuiStep([&] { caption = Window.connectionEventsButton->text(); });
  QString value;
  if (caption == QStringLiteral("Informuj")) {
    if (Ask(QStringLiteral("SERVER STARTCONNSINFORM"), value)) {
      GuiStep([&] { Window.connectionEventsButton->setText(QStringLiteral("Nie informuj")); });
    }
    return;
  }
  Ask(QStringLiteral("SERVER STOPCONNSINFORM"), value);
  GuiStep([&] { Window.connectionEventsButton->setText(QStringLiteral("Informuj")); });
}
