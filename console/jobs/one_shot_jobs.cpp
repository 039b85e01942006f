// The one-shot jobs, one request each (adding a group or user fetches it too). On "POSITIVE" the
// change is mirrored in the model and the window; any other reply leaves both as they were.
#include "jobs/job_thread.h"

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
Node* JobThread::AddHolder(const HolderKind& kind, HolderView<Node>& holders, const QString& name) {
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
    for (Node* node : holders.Records()) {
      if (node->Index >= position) ++node->Index;
    }
    auto record = std::make_unique<Node>(false);
    record->Index = position;
    added = holders.Add(std::move(record), name.toLower());
    holders.Sort();
  });
  // The model mirrors the daemon again; what follows only fetches.
  SetCancelEnabled(true);
  return added;
}

template <typename Node>
void JobThread::ShowHolderCount(const HolderKind& kind, HolderView<Node>& holders) {
  GuiStep([&] { Window.ShowStatus(kind.Panel, kind.CountCaption + QString::number(holders.Records().size())); });
}

template <typename Node>
Node* JobThread::DeleteSelectedHolder(const HolderKind& kind, HolderView<Node>& holders,
                                      std::unique_ptr<Node>& removed) {
  Node* selected = nullptr;
  GuiStep([&] { selected = holders.Selected(); });
  if (!selected) return nullptr;
  const int32_t position = selected->Index;
  QString value;
  if (!Ask(kind.Word + QStringLiteral(" DEL ") + QString::number(position) + ' ' + kind.Noun, value)) return nullptr;
  SetCancelEnabled(false);
  GuiStep([&] {
    for (Node* node : holders.Records()) {
      if (node->Index > position) --node->Index;
    }
    removed = holders.Remove(selected);
  });
  ShowHolderCount<Node>(kind, holders);
  return removed.get();
}

void JobThread::AddGroup() {
  GroupNode* node = AddHolder<GroupNode>(GroupKind, Window.Groups(), NewGroupName);
  if (!node) return;
  node->Name = NewGroupName;
  DownloadGroup(*node, node->Index);
  ShowHolderCount<GroupNode>(GroupKind, Window.Groups());
}

void JobThread::AddUser() {
  UserNode* node = AddHolder<UserNode>(UserKind, Window.Users(), NewUserName);
  if (!node) return;
  node->Login = NewUserName;
  DownloadUser(*node, node->Index);
  ShowHolderCount<UserNode>(UserKind, Window.Users());
}

void JobThread::DeleteGroup() {
  std::unique_ptr<GroupNode> removed;
  if (!DeleteSelectedHolder<GroupNode>(GroupKind, Window.Groups(), removed)) return;
  // The daemon takes a deleted group out of every membership; so does the model, page included.
  const QString name = removed->Shadow->Name;
  GuiStep([&] {
    for (UserNode* user : Window.Users().Records()) {
      user->Groups = WithoutGroup(user->Groups, name);
      user->Shadow->Groups = WithoutGroup(user->Shadow->Groups, name);
    }
    Window.SetUserPageGroups(WithoutGroup(Window.UserPageGroups(), name));
  });
}

void JobThread::DeleteUser() {
  std::unique_ptr<UserNode> removed;
  DeleteSelectedHolder<UserNode>(UserKind, Window.Users(), removed);
}

void JobThread::StopAfter(JobButton button, const QString& request) {
  bool pressed = false;
  GuiStep([&] { pressed = Window.IsPressed(button); });
  if (!pressed) {
    // A click on an armed condition released the button; it cannot be taken back.
    GuiStep([&] { Window.SetPressed(button, true); });
    return;
  }
  QString value;
  if (!Ask(request, value)) GuiStep([&] { Window.SetPressed(button, false); });
}

void JobThread::StopAfterLogoff() { StopAfter(JobButton::StopAfterLogoff, QStringLiteral("SERVER STOPAFTERLOGOFF")); }

void JobThread::StopAfterTransfers() {
  StopAfter(JobButton::StopAfterTransfers, QStringLiteral("SERVER STOPAFTERTRANSFERS"));
}

void JobThread::SaveData() {
  QString value;
  Ask(QStringLiteral("SERVER SAVEDATA"), value);
}

void JobThread::StartStop() {
  QString caption;
  GuiStep([&] { caption = Window.Caption(JobButton::StartStop); });
  QString value;
  Ask(caption == QStringLiteral("Start") ? QStringLiteral("SERVER START") : QStringLiteral("SERVER STOPNOW"), value);
}

void JobThread::GoOnlineOffline() {
  QString caption;
  GuiStep([&] { caption = Window.Caption(JobButton::OnlineOffline); });
  QString value;
  Ask(caption == QStringLiteral("Online") ? QStringLiteral("SERVER GOONLINE") : QStringLiteral("SERVER GOOFFLINE"),
      value);
}

void JobThread::KillConnection() {
  QString id;
  GuiStep([&] { id = Window.SelectedConnection(); });
  if (id.isEmpty()) return;
  QString value;
  Ask(QStringLiteral("CONN ") + id + QStringLiteral(" KILL"), value);
}

void JobThread::ToggleConnsInform() {
  QString caption;
  GuiStep([&] { caption = Window.Caption(JobButton::ConnectionEvents); });
  QString value;
  if (caption == QStringLiteral("Informuj")) {
    if (Ask(QStringLiteral("SERVER STARTCONNSINFORM"), value)) {
      GuiStep([&] { Window.SetCaption(JobButton::ConnectionEvents, QStringLiteral("Nie informuj")); });
    }
    return;
  }
  Ask(QStringLiteral("SERVER STOPCONNSINFORM"), value);
  GuiStep([&] { Window.SetCaption(JobButton::ConnectionEvents, QStringLiteral("Informuj")); });
}
