// The upload, one request per difference between the console's edits and the daemon, and the
// one-shot jobs, one request each (adding a group or user fetches it too). On "POSITIVE" the
// change is mirrored in the model and the window; any other reply leaves both as they were.
#include "FormContact.h"
#include "ImageLists.h"
#include "Main.h"
#include "MyThread.h"
#include "Prompts.h"
#include "Show.h"
#include "TreeRecords.h"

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

// The upload (job 2). The model always holds what the daemon last confirmed, so a change the
// daemon refused is found and sent again by the next upload.

// Where a list lives on the wire: "SOPT SET Link", "GROUP DEL 3 DirAccess", ...
struct ListAddress {
  QString Command;  // SOPT, GROUP, USER
  QString Holder;   // the group's or user's index; empty for the server's lists
  QString List;     // IPAccess, Link, VirtPath, DirAccess

  QString Head(const char* verb) const {
    return Command + ' ' + QLatin1String(verb) + (Holder.isEmpty() ? QString() : ' ' + Holder) + ' ' + List;
  }
};

// One "SOPT SET" option: how its control reads as the value to send, and its model field.
struct SoptOption {
  const char* Name;
  std::function<QString(const TFMain&)> Control;
  std::variant<QString*, bool*, int8_t*, uint8_t*, uint16_t*, int32_t*> Field;
};

namespace {

template <typename Node>
std::vector<Node*> TreeRecords(QTreeWidget* tree) {
  std::vector<Node*> records;
  ForEachRecord<Node>(tree, [&](Node& node) { records.push_back(&node); });
  return records;
}

// A renamed group or user is shown under the name the daemon now has, as the group picker reads it.
template <typename Node>
void ShowNodeText(QTreeWidget* tree, const Node& node, const QString& text) {
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) {
    if (RecordOf<Node>(root->child(i)) == &node) root->child(i)->setText(0, text);
  }
}

// Values as the wire writes them.
QString WireText(const QString& text) { return text; }
QString WireText(bool value) { return SwitchText(value); }
template <std::integral Number>
QString WireText(Number value) {
  return QString::number(static_cast<qint64>(value));
}

// A value to send read into a field of its kind; false when it is not one (numbers only).
bool ReadInto(const QString& text, QString& field) {
  field = text;
  return true;
}
bool ReadInto(const QString& text, bool& field) { return ReadWireSwitchInto(text, field); }
template <std::integral Number>
bool ReadInto(const QString& text, Number& field) {
  return ReadWireNumberInto(text, field);
}

QString IPEntryText(const IPAccessNode& entry) { return SwitchText(entry.Allow) + '|' + entry.Mask; }
template <int Kind>
QString EntryText(const PathMapping<Kind>& entry) {
  return SwitchText(entry.Active) + '|' + entry.Name + '|' + entry.Location + '|' + entry.Destination;
}
QString EntryText(const DirAccessNode& rule) { return QString::number(rule.Rights) + '|' + rule.Path; }

QString Quoted(const QString& value) { return QStringLiteral(" \"") + value + '"'; }

// Links and virtual paths are held by pointer, directory rules by value.
template <typename Entry>
Entry& Held(std::unique_ptr<Entry>& entry) {
  return *entry;
}
DirAccessNode& Held(DirAccessNode& rule) { return rule; }

// The daemon's positions after it removed the entry at removed, or inserted one at inserted. An
// entry it does not have yet holds 0 and never moves.
template <typename Entries>
void ShiftAfterRemoval(Entries& entries, int32_t removed) {
  for (auto& held : entries) {
    if (Held(held).Index > removed) --Held(held).Index;
  }
}
template <typename Entries>
void ShiftBeforeInsertion(Entries& entries, int32_t inserted) {
  for (auto& held : entries) {
    if (Held(held).Index >= inserted) ++Held(held).Index;
  }
}

template <typename Entry>
void ClearMarks(Entry& entry) {
  entry.IsNew = entry.IsDeleted = entry.IsModified = false;
}

}  // namespace

void MyThread::UploadAll() {
  if (!*Model) return;
  UnreadLists.clear();
  UploadServer();
  UploadGroups();
  UploadUsers();
  if (!UnreadLists.isEmpty()) {
    ShowDataError(QStringLiteral("Tych list nie wczytano w całości z vezudia, więc nie zostały wysłane:\n") +
                      UnreadLists.join('\n') + QStringLiteral("\nPołącz się ponownie, aby je wczytać."),
                  PromptIcon::Warning);
  }
}

void MyThread::UploadServer() {
  UploadGeneralOptions();
  UploadLogOptions();
  UploadIPAccess();
  UploadLinks();
  UploadVirtPaths();
}

void MyThread::UploadGeneralOptions() {
  Server& server = **Model;
  const auto text = [](QLineEdit* TFMain::*edit) { return [edit](const TFMain& w) { return (w.*edit)->text(); }; };
  const auto state = [](QCheckBox* TFMain::*box) {
    return [box](const TFMain& w) { return SwitchText((w.*box)->isChecked()); };
  };
  UploadOptions({
      {"ServerName", text(&TFMain::ESServerName), &server.ServerName},
      {"IP", text(&TFMain::ESIP), &server.IP},
      {"Port", text(&TFMain::ESPort), &server.Port},
      {"AutoStart", state(&TFMain::CBSAutoStart), &server.AutoStart},
      {"DataLocation", [](const TFMain& w) { return QString::number(w.CBSDataLocation->currentIndex()); },
       &server.DataLocation},
      {"AllowAnonymous", state(&TFMain::CBOAllowAnonymous), &server.AllowAnonymous},
      {"MaxUsers", text(&TFMain::EOMaxUsers), &server.MaxUsers},
      {"MaxDownSpeed", text(&TFMain::EOMaxDownSpeed), &server.MaxDownSpeed},
      {"MaxUpSpeed", text(&TFMain::EOMaxUpSpeed), &server.MaxUpSpeed},
      {"SessionTimeOut", text(&TFMain::EOSessionTimeOut), &server.SessionTimeOut},
      {"AllowPasv", state(&TFMain::CBOAllowPasv), &server.AllowPasv},
      {"PasvIP", text(&TFMain::EOPasvIP), &server.PasvIP},
      {"LowPasvPort", text(&TFMain::EOLowPasvPort), &server.LowPasvPort},
      {"HighPasvPort", text(&TFMain::EOHighPasvPort), &server.HighPasvPort},
      {"ListingMask", text(&TFMain::EOListingMask), &server.ListingMask},
      {"SystReply", text(&TFMain::EOSystReply), &server.SystReply},
  });
}

void MyThread::UploadLogOptions() {
  ServerLog& log = (*Model)->Log;
  UploadOptions({
      {"LogFile", [](const TFMain& w) { return w.ESLogFile->text(); }, &log.LogFile},
      {"EnableLogging", [](const TFMain& w) { return SwitchText(w.CBSLogEnabled->isChecked()); }, &log.EnableLogging},
      {"LogInfo",
       [](const TFMain& w) {
         int sum = 0;
         const QCheckBox* const levels[] = {w.CBSLogInfo0, w.CBSLogInfo1, w.CBSLogInfo2, w.CBSLogInfo3};
         for (int bit = 0; bit < 4; ++bit) sum |= levels[bit]->isChecked() ? 1 << bit : 0;
         return QString::number(sum);
       },
       &log.LogInfo},
      {"LogRotation", [](const TFMain& w) { return QString::number(w.CBSLogRotation->currentIndex()); },
       &log.LogRotation},
  });
}

// An option differs when its control's text differs from the field's own text: '021' in the
// port edit differs from 21 and is sent, and the field then holds 21, so it is sent again by
// every upload until the edit reads 21.
void MyThread::UploadOptions(const std::vector<SoptOption>& options) {
  QStringList shown;
  GuiStep([&] {
    for (const SoptOption& option : options) shown << option.Control(Window);
  });
  for (size_t i = 0; i < options.size(); ++i) {
    const QString name = QLatin1String(options[i].Name);
    std::visit(
        [&](auto* field) {
          if (shown[i] == WireText(*field)) return;
          // Checked before sending: a value the daemon took but the model cannot hold would
          // leave the two apart with nothing to show for it.
          auto sent = *field;
          if (!ReadInto(shown[i], sent)) {
            ShowDataError(QStringLiteral("Wartość pola \"") + name +
                              QStringLiteral("\" nie jest liczbą całkowitą z dozwolonego zakresu i nie została "
                                             "wysłana."),
                          PromptIcon::Error);
            return;
          }
          QString value;
          if (AskChange(name, QStringLiteral("SOPT SET ") + name + Quoted(shown[i]), value)) *field = sent;
        },
        options[i].Field);
  }
}

void MyThread::UploadIPAccess() {
  Server& server = **Model;
  if (server.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP serwera");
    return;
  }
  std::vector<IPAccessNode> shown;
  GuiStep([&] {
    for (int i = 0; i < Window.LVOIPAccess->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = Window.LVOIPAccess->topLevelItem(i);
      shown.push_back({item->text(0), item->data(0, ImageIndexRole).toInt() != ImageLists::ViewCross});
    }
  });
  UploadIPList({QStringLiteral("SOPT"), {}, QStringLiteral("IPAccess")}, shown, server.IPAccess);
}

void MyThread::UploadLinks() {
  Server& server = **Model;
  if (server.LinksIncomplete) {
    UnreadLists << QStringLiteral("Linki");
    return;
  }
  UploadMarkedEntries({QStringLiteral("SOPT"), {}, QStringLiteral("Link")}, server.Links);
}

void MyThread::UploadVirtPaths() {
  Server& server = **Model;
  if (server.VirtPathsIncomplete) {
    UnreadLists << QStringLiteral("Katalogi wirtualne");
    return;
  }
  UploadMarkedEntries({QStringLiteral("SOPT"), {}, QStringLiteral("VirtPath")}, server.VirtPaths);
}

// IP lists have no positions of their own: the list wanted is sent over the confirmed one
// position by position, then the confirmed list is cut or extended to its length. Only a
// confirmed request changes the confirmed list, so whatever failed is tried again next time.
void MyThread::UploadIPList(const ListAddress& list, const std::vector<IPAccessNode>& wanted,
                            std::vector<IPAccessNode>& confirmed) {
  const size_t n = wanted.size();
  const size_t m = confirmed.size();
  QString value;
  for (size_t k = 0; k < std::min(n, m); ++k) {
    if (wanted[k] == confirmed[k]) continue;
    const QString line = list.Head("SET") + ' ' + QString::number(k + 1) + Quoted(IPEntryText(wanted[k]));
    if (AskChange(list.List, line, value)) confirmed[k] = wanted[k];
  }
  // Each deletion at n + 1 takes the next surplus entry, whichever ones were refused before it.
  for (size_t surplus = n; surplus < m; ++surplus) {
    if (Ask(list.Head("DEL") + ' ' + QString::number(n + 1), value)) confirmed.erase(confirmed.begin() + n);
  }
  for (size_t k = m; k < n; ++k) {
    if (AskChange(list.List, list.Head("ADD") + Quoted(IPEntryText(wanted[k])), value)) confirmed.push_back(wanted[k]);
  }
}

// Entries carry their marks and their position on the daemon; three passes over the list, in
// list order: changes, then deletions, then additions, each followed by the daemon's own moves.
template <typename Entries>
void MyThread::UploadMarkedEntries(const ListAddress& list, Entries& entries) {
  QString value;
  for (auto& held : entries) {
    auto& entry = Held(held);
    if (!entry.IsModified) continue;
    const QString line = list.Head("SET") + ' ' + QString::number(entry.Index) + Quoted(EntryText(entry));
    if (!AskChange(list.List, line, value)) continue;
    // A path that differs from the daemon's only in form (letter case, '\') counts there as a
    // move: the entry is taken out and put back in its place in path order, given as a number.
    if (const auto moved = ReadWireNumber(value, 1, INT32_MAX)) {
      ShiftAfterRemoval(entries, entry.Index);
      ShiftBeforeInsertion(entries, static_cast<int32_t>(*moved));
      entry.Index = static_cast<int32_t>(*moved);
    }
    ClearMarks(entry);
  }

  for (auto it = entries.begin(); it != entries.end();) {
    auto& entry = Held(*it);
    bool deleted = false;
    if (entry.IsDeleted) {
      // A replacement whose new values cannot be sent keeps its old entry on the daemon.
      const bool replaceable = !entry.IsNew || Sendable(list.List, EntryText(entry));
      deleted = replaceable && Ask(list.Head("DEL") + ' ' + QString::number(entry.Index), value);
    }
    if (!deleted) {
      ++it;
      continue;
    }
    ShiftAfterRemoval(entries, entry.Index);
    if (entry.IsNew) {
      entry.IsDeleted = false;
      entry.Index = 0;
      ++it;
    } else {
      it = entries.erase(it);
    }
  }

  for (auto& held : entries) {
    auto& entry = Held(held);
    // A replacement whose old entry is still there waits: adding it now would show both.
    if (!entry.IsNew || entry.IsDeleted) continue;
    if (!AskChange(list.List, list.Head("ADD") + Quoted(EntryText(entry)), value)) continue;
    int32_t position = 0;
    TakeNumber(value, position);
    ShiftBeforeInsertion(entries, position);
    entry.Index = position;
    ClearMarks(entry);
  }
}

void MyThread::UploadGroups() {
  GroupNode* shown = nullptr;
  std::vector<GroupNode*> groups;
  GuiStep([&] {
    shown = SelectedRecord<GroupNode>(Window.GNames);
    if (shown) StoreGroup(Window, *shown);
    groups = TreeRecords<GroupNode>(Window.GNames);
  });
  for (GroupNode* group : groups) {
    const QString g = QString::number(group->Index);
    UploadGroupName(*group, g);
    UploadGroupIPAccess(*group, g);
    UploadGroupDirAccess(*group, g);
  }
  // The page shows the record as it now is: without the rules the daemon deleted.
  if (shown) GuiStep([&] { ShowGroup(Window, *shown); });
}

void MyThread::UploadGroupName(GroupNode& group, const QString& g) {
  GroupNode& shadow = *group.Shadow;
  if (group.Name == shadow.Name) return;
  QString value;
  if (!AskChange(QStringLiteral("Name"), QStringLiteral("GROUP SET ") + g + QStringLiteral(" Name") + Quoted(group.Name),
                 value)) {
    return;
  }
  shadow.Name = group.Name;
  GuiStep([&] { ShowNodeText(Window.GNames, group, shadow.Name); });
}

void MyThread::UploadGroupIPAccess(GroupNode& group, const QString& g) {
  if (group.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP grupy ") + group.Shadow->Name;
    return;
  }
  UploadIPList({QStringLiteral("GROUP"), g, QStringLiteral("IPAccess")}, group.IPAccess, group.Shadow->IPAccess);
}

void MyThread::UploadGroupDirAccess(GroupNode& group, const QString& g) {
  if (group.DirAccessIncomplete) {
    UnreadLists << QStringLiteral("Prawa do katalogów grupy ") + group.Shadow->Name;
    return;
  }
  UploadMarkedEntries({QStringLiteral("GROUP"), g, QStringLiteral("DirAccess")}, group.DirAccess);
}

void MyThread::UploadUsers() {
  UserNode* shown = nullptr;
  QString badField;
  std::vector<UserNode*> users;
  GuiStep([&] {
    shown = SelectedRecord<UserNode>(Window.UNames);
    if (shown) badField = StoreUser(Window, *shown);
    users = TreeRecords<UserNode>(Window.UNames);
  });
  if (!badField.isEmpty()) {
    // The page keeps what was typed; showing the record again would throw it away.
    ShowDataError(QStringLiteral("Wystąpił błąd danych.\nNiepoprawna liczba w polu: ") + badField +
                      QStringLiteral("\nUżytkownicy nie zostali wysłani."),
                  PromptIcon::Error);
    return;
  }
  for (UserNode* user : users) {
    const QString u = QString::number(user->Index);
    UploadUserFields(*user, u);
    UploadUserIPAccess(*user, u);
    UploadUserDirAccess(*user, u);
  }
  if (shown) GuiStep([&] { ShowUser(Window, *shown); });
}

void MyThread::UploadUserFields(UserNode& user, const QString& u) {
  using UserField = std::variant<QString UserNode::*, bool UserNode::*, int32_t UserNode::*>;
  static const std::pair<const char*, UserField> fields[] = {
      {"Login", &UserNode::Login},
      {"Password", &UserNode::Password},
      {"StartPath", &UserNode::StartPath},
      {"LockInStartPath", &UserNode::LockInStartPath},
      {"Groups", &UserNode::Groups},
      {"Disabled", &UserNode::Disabled},
      {"HideHidden", &UserNode::HideHidden},
      {"LoginCaseSensitive", &UserNode::LoginCaseSensitive},
      {"MaxUsers", &UserNode::MaxUsers},
      {"MaxUsersPerIP", &UserNode::MaxUsersPerIP},
      {"MaxDownSpeed", &UserNode::MaxDownSpeed},
      {"MaxUpSpeed", &UserNode::MaxUpSpeed},
      {"SessionTimeOut", &UserNode::SessionTimeOut},
      {"IdleTimeOut", &UserNode::IdleTimeOut},
  };
  UserNode& shadow = *user.Shadow;
  const QString login = shadow.Login;
  for (const auto& [fieldName, member] : fields) {
    const QString name = QLatin1String(fieldName);
    std::visit(
        [&](auto field) {
          if (user.*field == shadow.*field) return;
          QString value;
          const QString line = QStringLiteral("USER SET ") + u + ' ' + name + Quoted(WireText(user.*field));
          if (AskChange(name, line, value)) shadow.*field = user.*field;
        },
        member);
  }
  if (shadow.Login != login) GuiStep([&] { ShowNodeText(Window.UNames, user, shadow.Login); });
}

void MyThread::UploadUserIPAccess(UserNode& user, const QString& u) {
  if (user.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP użytkownika ") + user.Shadow->Login;
    return;
  }
  UploadIPList({QStringLiteral("USER"), u, QStringLiteral("IPAccess")}, user.IPAccess, user.Shadow->IPAccess);
}

void MyThread::UploadUserDirAccess(UserNode& user, const QString& u) {
  if (user.DirAccessIncomplete) {
    UnreadLists << QStringLiteral("Prawa do katalogów użytkownika ") + user.Shadow->Login;
    return;
  }
  UploadMarkedEntries({QStringLiteral("USER"), u, QStringLiteral("DirAccess")}, user.DirAccess);
}

// The daemon reads a request up to its line end, so such a value would cut the line in two.
bool MyThread::Sendable(const QString& field, const QString& text) {
  if (!text.contains('\r') && !text.contains('\n') && !text.contains(QChar(0))) return true;
  ShowDataError(QStringLiteral("Wartość pola \"") + field +
                    QStringLiteral("\" zawiera znak końca wiersza lub znak NUL i nie została wysłana."),
                PromptIcon::Error);
  return false;
}

bool MyThread::AskChange(const QString& field, const QString& line, QString& value) {
  return Sendable(field, line) && Ask(line, value);
}

void MyThread::ShowDataError(const QString& text, PromptIcon icon) {
  GuiStep([&] { CurrentPrompts().Message(&Window, QStringLiteral("Błąd danych"), text, icon); });
}
