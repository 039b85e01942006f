// The one-shot jobs: one request each (adding a group or user fetches it too), and on
// "POSITIVE" the change mirrored in the model and the window.
#include "FormContact.h"
#include "Main.h"
#include "MyThread.h"
#include "Show.h"
#include "TreeRecords.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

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
  int StatusPanel;
};

namespace {

const HolderKind GroupKind{"GROUP", "Group", QStringLiteral("Grup: "), 1};
const HolderKind UserKind{"USER", "User", QStringLiteral("Użytkowników: "), 2};

}  // namespace

template <typename Node>
Node* MyThread::AddHolder(const HolderKind& kind, QTreeWidget* tree, const QString& name) {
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
void MyThread::ShowHolderCount(const HolderKind& kind, QTreeWidget* tree) {
  GuiStep([&] {
    Window.StatusPanel[kind.StatusPanel]->setText(kind.CountCaption +
                                                  QString::number(tree->topLevelItem(0)->childCount()));
  });
}

template <typename Node>
Node* MyThread::DeleteSelectedHolder(const HolderKind& kind, QTreeWidget* tree, std::unique_ptr<Node>& removed) {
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

void MyThread::UploadAll() {}

void MyThread::AddGroup() {
  GroupNode* node = AddHolder<GroupNode>(GroupKind, Window.GNames, NewGroupName);
  if (!node) return;
  node->Name = NewGroupName;
  DownloadGroup(*node, node->Index);
  ShowHolderCount<GroupNode>(GroupKind, Window.GNames);
}

void MyThread::AddUser() {
  UserNode* node = AddHolder<UserNode>(UserKind, Window.UNames, NewUserName);
  if (!node) return;
  node->Login = NewUserName;
  DownloadUser(*node, node->Index);
  ShowHolderCount<UserNode>(UserKind, Window.UNames);
}

void MyThread::DeleteGroup() {
  std::unique_ptr<GroupNode> removed;
  if (!DeleteSelectedHolder<GroupNode>(GroupKind, Window.GNames, removed)) return;
  // The daemon takes a deleted group out of every membership; so does the model, page included.
  const QString name = removed->Shadow->Name;
  GuiStep([&] {
    ForEachRecord<UserNode>(Window.UNames, [&](UserNode& user) {
      user.Groups = WithoutGroup(user.Groups, name);
      user.Shadow->Groups = WithoutGroup(user.Shadow->Groups, name);
    });
    Window.EUGroups->setText(WithoutGroup(Window.EUGroups->text(), name));
  });
}

void MyThread::DeleteUser() {
  std::unique_ptr<UserNode> removed;
  DeleteSelectedHolder<UserNode>(UserKind, Window.UNames, removed);
}

void MyThread::StopAfter(QToolButton* button, const QString& request) {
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

void MyThread::StopAfterLogoff() { StopAfter(Window.SBSStopAfterLogoff, QStringLiteral("SERVER STOPAFTERLOGOFF")); }

void MyThread::StopAfterTransfers() {
  StopAfter(Window.SBSStopAfterTransfers, QStringLiteral("SERVER STOPAFTERTRANSFERS"));
}

void MyThread::SaveData() {
  QString value;
  Ask(QStringLiteral("SERVER SAVEDATA"), value);
}

void MyThread::StartStop() {
  QString caption;
  GuiStep([&] { caption = Window.BBSStart->text(); });
  QString value;
  Ask(caption == QStringLiteral("Start") ? QStringLiteral("SERVER START") : QStringLiteral("SERVER STOPNOW"), value);
}

void MyThread::GoOnlineOffline() {
  QString caption;
  GuiStep([&] { caption = Window.BBSOnline->text(); });
  QString value;
  Ask(caption == QStringLiteral("Online") ? QStringLiteral("SERVER GOONLINE") : QStringLiteral("SERVER GOOFFLINE"),
      value);
}

void MyThread::KillConnection() {
  QString id;
  GuiStep([&] {
    const QList<QTreeWidgetItem*> rows = Window.LVActivity->selectedItems();
    if (!rows.isEmpty()) id = rows.front()->text(0);
  });
  if (id.isEmpty()) return;
  QString value;
  Ask(QStringLiteral("CONN ") + id + QStringLiteral(" KILL"), value);
}

void MyThread::ToggleConnsInform() {
  QString caption;
  GuiStep([&] { caption = Window.SBConnsInform->text(); });
  QString value;
  if (caption == QStringLiteral("Informuj")) {
    if (Ask(QStringLiteral("SERVER STARTCONNSINFORM"), value)) {
      GuiStep([&] { Window.SBConnsInform->setText(QStringLiteral("Nie informuj")); });
    }
    return;
  }
  Ask(QStringLiteral("SERVER STOPCONNSINFORM"), value);
  GuiStep([&] { Window.SBConnsInform->setText(QStringLiteral("Informuj")); });
}
