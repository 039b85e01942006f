// The upload, one request per difference between the console's edits and the daemon. On
// "POSITIVE" the change is mirrored in the model and the window; any other reply leaves both as
// they were.
#include "jobs/job_thread.h"
#include "jobs/upload_fields.h"

#include <algorithm>
#include <concepts>
#include <variant>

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

namespace {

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

void JobThread::UploadAll() {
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

void JobThread::UploadServer() {
  UploadGeneralOptions();
  UploadLogOptions();
  UploadIPAccess();
  UploadLinks();
  UploadVirtPaths();
}

void JobThread::UploadGeneralOptions() { UploadOptions(GeneralOptions(**Model)); }

void JobThread::UploadLogOptions() { UploadOptions(LogOptions((*Model)->Log)); }

// An option differs when its control's text differs from the field's own text: '021' in the
// port edit differs from 21 and is sent, and the field then holds 21, so it is sent again by
// every upload until the edit reads 21.
void JobThread::UploadOptions(const std::vector<SoptOption>& options) {
  QStringList shown;
  GuiStep([&] {
    for (const SoptOption& option : options) shown << Window.ShownOption(QLatin1String(option.Name));
  });
  for (size_t i = 0; i < options.size(); ++i) {
    const QString name = QLatin1String(options[i].Name);
    std::visit(
        [&](auto* field) {
          if (!OptionDiffers(options[i], shown[i])) return;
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

void JobThread::UploadIPAccess() {
  Server& server = **Model;
  if (server.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP serwera");
    return;
  }
  std::vector<IPAccessNode> shown;
  GuiStep([&] { shown = Window.ShownServerIPAccess(); });
  UploadIPList({QStringLiteral("SOPT"), {}, QStringLiteral("IPAccess")}, shown, server.IPAccess);
}

void JobThread::UploadLinks() {
  Server& server = **Model;
  if (server.LinksIncomplete) {
    UnreadLists << QStringLiteral("Linki");
    return;
  }
  UploadMarkedEntries({QStringLiteral("SOPT"), {}, QStringLiteral("Link")}, server.Links);
}

void JobThread::UploadVirtPaths() {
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
void JobThread::UploadIPList(const ListAddress& list, const std::vector<IPAccessNode>& wanted,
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
void JobThread::UploadMarkedEntries(const ListAddress& list, Entries& entries) {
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

void JobThread::UploadGroups() {
  GroupNode* shown = nullptr;
  std::vector<GroupNode*> groups;
  GuiStep([&] {
    shown = Window.Groups().Selected();
    if (shown) Window.Groups().StorePage(*shown);
    groups = Window.Groups().Records();
  });
  for (GroupNode* group : groups) {
    const QString g = QString::number(group->Index);
    UploadGroupName(*group, g);
    UploadGroupIPAccess(*group, g);
    UploadGroupDirAccess(*group, g);
  }
  // The page shows the record as it now is: without the rules the daemon deleted.
  if (shown) GuiStep([&] { Window.Groups().ShowPage(*shown); });
}

void JobThread::UploadGroupName(GroupNode& group, const QString& g) {
  GroupNode& shadow = *group.Shadow;
  if (group.Name == shadow.Name) return;
  QString value;
  if (!AskChange(QStringLiteral("Name"), QStringLiteral("GROUP SET ") + g + QStringLiteral(" Name") + Quoted(group.Name),
                 value)) {
    return;
  }
  shadow.Name = group.Name;
  GuiStep([&] { Window.Groups().Rename(group, shadow.Name); });
}

void JobThread::UploadGroupIPAccess(GroupNode& group, const QString& g) {
  if (group.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP grupy ") + group.Shadow->Name;
    return;
  }
  UploadIPList({QStringLiteral("GROUP"), g, QStringLiteral("IPAccess")}, group.IPAccess, group.Shadow->IPAccess);
}

void JobThread::UploadGroupDirAccess(GroupNode& group, const QString& g) {
  if (group.DirAccessIncomplete) {
    UnreadLists << QStringLiteral("Prawa do katalogów grupy ") + group.Shadow->Name;
    return;
  }
  UploadMarkedEntries({QStringLiteral("GROUP"), g, QStringLiteral("DirAccess")}, group.DirAccess);
}

void JobThread::UploadUsers() {
  UserNode* shown = nullptr;
  QString badField;
  std::vector<UserNode*> users;
  GuiStep([&] {
    shown = Window.Users().Selected();
    if (shown) badField = Window.Users().StorePage(*shown);
    users = Window.Users().Records();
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
  if (shown) GuiStep([&] { Window.Users().ShowPage(*shown); });
}

void JobThread::UploadUserFields(UserNode& user, const QString& u) {
  UserNode& shadow = *user.Shadow;
  const QString login = shadow.Login;
  for (const auto& [fieldName, member] : UserFields()) {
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
  if (shadow.Login != login) GuiStep([&] { Window.Users().Rename(user, shadow.Login); });
}

void JobThread::UploadUserIPAccess(UserNode& user, const QString& u) {
  if (user.IPAccessIncomplete) {
    UnreadLists << QStringLiteral("Dostęp IP użytkownika ") + user.Shadow->Login;
    return;
  }
  UploadIPList({QStringLiteral("USER"), u, QStringLiteral("IPAccess")}, user.IPAccess, user.Shadow->IPAccess);
}

void JobThread::UploadUserDirAccess(UserNode& user, const QString& u) {
  if (user.DirAccessIncomplete) {
    UnreadLists << QStringLiteral("Prawa do katalogów użytkownika ") + user.Shadow->Login;
    return;
  }
  UploadMarkedEntries({QStringLiteral("USER"), u, QStringLiteral("DirAccess")}, user.DirAccess);
}

// The daemon reads a request up to its line end, so such a value would cut the line in two.
bool JobThread::Sendable(const QString& field, const QString& text) {
  if (!text.contains('\r') && !text.contains('\n') && !text.contains(QChar(0))) return true;
  ShowDataError(QStringLiteral("Wartość pola \"") + field +
                    QStringLiteral("\" zawiera znak końca wiersza lub znak NUL i nie została wysłana."),
                PromptIcon::Error);
  return false;
}

bool JobThread::AskChange(const QString& field, const QString& line, QString& value) {
  return Sendable(field, line) && Ask(line, value);
}

void JobThread::ShowDataError(const QString& text, PromptIcon icon) {
  GuiStep([&] { Window.Message(QStringLiteral("Błąd danych"), text, icon); });
}
