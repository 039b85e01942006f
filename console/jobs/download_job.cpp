// The download job: the daemon's whole configuration into a new model, one request at a time.
#include "jobs/job_thread.h"

#include <functional>

namespace {

QString Numbered(const QString& request, int index) { return request + QString::number(index); }

// IP entries read "<0|1>|<mask>": anything but a leading '0' admits.
IPAccessNode IPEntry(const QString& value) { return {value.mid(2), !value.startsWith('0')}; }

// What a tree node shows of its record.
QString NodeText(const GroupNode& node) { return node.Name; }
QString NodeText(const UserNode& node) { return node.Login; }

}  // namespace

void JobThread::DownloadAll() {
  // The trees are sorted once when filled, not again at every node the download adds.
  GuiStep([this] {
    Window.Groups().SetSorting(false);
    Window.Users().SetSorting(false);
  });
  DownloadServer();
  DownloadGroups();
  DownloadUsers();
  GuiStep([this] {
    Window.Groups().SetSorting(true);
    Window.Users().SetSorting(true);
  });
  QString reply;
  Ask(QStringLiteral("SERVER STARTINFORM"), reply);
  SetCancelEnabled(false);
}

void JobThread::DownloadServer() {
  Model->reset(new Server);
  Server& server = **Model;
  QString value;
  if (Ask(QStringLiteral("SERVER VERSION"), value)) {
    server.Version = value;
    GuiStep([&] { Window.ShowStatus(0, QStringLiteral("Wersja: ") + value); });
  }
  SetProgress(1);
  if (Ask(QStringLiteral("GROUP COUNT"), value)) {
    GuiStep([&] { Window.ShowStatus(1, QStringLiteral("Grup: ") + value); });
  }
  if (Ask(QStringLiteral("USER COUNT"), value)) {
    GuiStep([&] { Window.ShowStatus(2, QStringLiteral("Użytkowników: ") + value); });
  }
  SetProgress(2);

  struct Option {
    const char* Name;
    int ProgressAfter;  // 0: the bar does not move after this one
    std::function<void(const QString&)> Store;
  };
  const Option options[] = {
      {"ServerName", 0, [&](const QString& v) { server.ServerName = v; }},
      {"IP", 3, [&](const QString& v) { server.IP = v; }},
      {"Port", 4, [&](const QString& v) { TakeNumber(v, server.Port); }},
      {"AutoStart", 0, [&](const QString& v) { TakeSwitch(v, server.AutoStart); }},
      {"DataLocation", 5, [&](const QString& v) { TakeNumber(v, server.DataLocation); }},
      {"StopAfterTransfers", 0, [&](const QString& v) { TakeSwitch(v, server.StopAfterTransfers); }},
      {"StopAfterLogoff", 6, [&](const QString& v) { TakeSwitch(v, server.StopAfterLogoff); }},
      // Held as every path on screen is written, with '/': the daemon reads either separator.
      {"LogFile", 7, [&](const QString& v) { server.Log.LogFile = QString(v).replace('\\', '/'); }},
      {"LogInfo", 9, [&](const QString& v) { TakeNumber(v, server.Log.LogInfo); }},
      {"LogRotation", 10, [&](const QString& v) { TakeNumber(v, server.Log.LogRotation); }},
      {"EnableLogging", 12, [&](const QString& v) { TakeSwitch(v, server.Log.EnableLogging); }},
      {"ProtectPasswords", 13, [&](const QString& v) { TakeSwitch(v, server.ProtectPasswords); }},
      {"AllowPasv", 14, [&](const QString& v) { TakeSwitch(v, server.AllowPasv); }},
      {"AllowAnonymous", 15, [&](const QString& v) { TakeSwitch(v, server.AllowAnonymous); }},
      {"MaxUsers", 16, [&](const QString& v) { TakeNumber(v, server.MaxUsers); }},
      {"MaxDownSpeed", 17, [&](const QString& v) { TakeNumber(v, server.MaxDownSpeed); }},
      {"MaxUpSpeed", 18, [&](const QString& v) { TakeNumber(v, server.MaxUpSpeed); }},
      {"SessionTimeOut", 19, [&](const QString& v) { TakeNumber(v, server.SessionTimeOut); }},
      {"LowPasvPort", 20, [&](const QString& v) { TakeNumber(v, server.LowPasvPort); }},
      {"HighPasvPort", 21, [&](const QString& v) { TakeNumber(v, server.HighPasvPort); }},
      {"PasvIP", 22, [&](const QString& v) { server.PasvIP = v; }},
      {"ListingMask", 23, [&](const QString& v) { server.ListingMask = v; }},
      {"SystReply", 24, [&](const QString& v) { server.SystReply = v; }},
  };
  for (const Option& option : options) {
    if (Ask(QStringLiteral("SOPT GET ") + QLatin1String(option.Name), value)) option.Store(value);
    if (option.ProgressAfter) SetProgress(option.ProgressAfter);
  }

  // Each server list moves the bar by its share per entry read, and to its end once read.
  int count = 0;
  const auto step = [&](int from, int index) { SetProgress(from + 13 * index / count); };
  if (DownloadList(
          QStringLiteral("SOPT GET IPAccess "), server.IPAccessIncomplete,
          [&](int n) { server.IPAccess.clear(), count = n; },
          [&](int i, const QString& entry) {
            server.IPAccess.push_back(IPEntry(entry));
            step(24, i);
          })) {
    SetProgress(37);
  }
  if (DownloadList(
          QStringLiteral("SOPT GET Link "), server.LinksIncomplete, [&](int n) { server.Links.clear(), count = n; },
          [&](int i, const QString& entry) {
            server.Links.push_back(PathMappingEntry<LinkNode>(entry, i));
            step(37, i);
          })) {
    SetProgress(50);
  }
  if (DownloadList(
          QStringLiteral("SOPT GET VirtPath "), server.VirtPathsIncomplete,
          [&](int n) { server.VirtPaths.clear(), count = n; },
          [&](int i, const QString& entry) {
            server.VirtPaths.push_back(PathMappingEntry<VirtPathNode>(entry, i));
            step(50, i);
          })) {
    SetProgress(63);
  }
}

bool JobThread::DownloadList(const QString& request, bool& incomplete, const std::function<void(int count)>& begin,
                            const std::function<void(int index, const QString& entry)>& take) {
  QString value;
  incomplete = true;
  if (!Ask(request + QStringLiteral("COUNT"), value)) return false;
  const int32_t count = TakeCount(value);
  begin(count);
  incomplete = false;
  for (int i = 1; i <= count; ++i) {
    if (!Ask(Numbered(request, i), value)) {
      incomplete = true;
      continue;
    }
    // Every entry holds at least its switch or number and a '|'.
    if (value.isEmpty()) throw ReplyNotConverted{value};
    take(i, value);
  }
  return true;
}

template <typename Mapping>
std::unique_ptr<Mapping> JobThread::PathMappingEntry(const QString& entry, int index) {
  auto node = std::make_unique<Mapping>();
  TakeSwitch(entry.left(1), node->Active);
  int32_t p = SplitToken(entry, 3, node->Name, '|', false);
  p = SplitToken(entry, p, node->Location, '|', false);
  SplitToken(entry, p, node->Destination, '|', false);
  node->Index = index;
  return node;
}

DirAccessNode JobThread::DirEntry(const QString& entry, int index) {
  const qsizetype bar = entry.indexOf('|');
  if (bar < 0) throw ReplyNotConverted{entry};
  DirAccessNode node;
  TakeNumber(entry.left(bar), node.Rights);
  node.Path = entry.mid(bar + 1);
  node.Index = index;
  return node;
}

// Each record is read whole before its node enters the tree, text and record in one GUI step:
// one step per holder, and no Cancel between a node and its record.
template <typename Node>
void JobThread::DownloadHolders(const QString& countRequest, HolderView<Node>& holders, int progressFrom,
                                int progressSpan, void (JobThread::*fetch)(Node&, int)) {
  QString value;
  if (!Ask(countRequest, value)) return;
  const int32_t count = TakeCount(value);
  for (int i = 1; i <= count; ++i) {
    auto record = std::make_unique<Node>(false);
    record->Index = i;
    (this->*fetch)(*record, i);
    GuiStep([&] {
      const QString text = NodeText(*record);
      holders.Add(std::move(record), text);
    });
    SetProgress(progressFrom + progressSpan * i / count);
  }
  SetProgress(progressFrom + progressSpan);
}

void JobThread::DownloadGroups() {
  DownloadHolders<GroupNode>(QStringLiteral("GROUP COUNT"), Window.Groups(), 63, 13, &JobThread::DownloadGroup);
}

void JobThread::DownloadUsers() {
  DownloadHolders<UserNode>(QStringLiteral("USER COUNT"), Window.Users(), 76, 24, &JobThread::DownloadUser);
}

void JobThread::DownloadGroup(GroupNode& node, int index) {
  DownloadGroupName(node, index);
  DownloadGroupIPAccess(node, index);
  DownloadGroupDirAccess(node, index);
}

void JobThread::DownloadUser(UserNode& node, int index) {
  DownloadUserFields(node, index);
  DownloadUserIPAccess(node, index);
  DownloadUserDirAccess(node, index);
}

void JobThread::DownloadGroupName(GroupNode& node, int index) {
  QString value;
  if (Ask(Numbered(QStringLiteral("GROUP GET "), index) + QStringLiteral(" Name"), value)) {
    node.Name = value;
    node.Shadow->Name = value;
  }
}

void JobThread::DownloadGroupIPAccess(GroupNode& node, int index) {
  DownloadHolderIPAccess(Numbered(QStringLiteral("GROUP GET "), index), node.IPAccess, node.Shadow->IPAccess,
                         node.IPAccessIncomplete);
}

void JobThread::DownloadGroupDirAccess(GroupNode& node, int index) {
  DownloadHolderDirAccess(Numbered(QStringLiteral("GROUP GET "), index), node.DirAccess, node.DirAccessIncomplete);
}

void JobThread::DownloadUserFields(UserNode& node, int index) {
  UserNode& shadow = *node.Shadow;
  struct Field {
    const char* Name;
    std::function<void(UserNode&, const QString&)> Store;
  };
  const Field fields[] = {
      {"Login", [](UserNode& n, const QString& v) { n.Login = v; }},
      {"Password", [](UserNode& n, const QString& v) { n.Password = v; }},
      {"StartPath", [](UserNode& n, const QString& v) { n.StartPath = v; }},
      {"LockInStartPath", [this](UserNode& n, const QString& v) { TakeSwitch(v, n.LockInStartPath); }},
      {"Groups", [](UserNode& n, const QString& v) { n.Groups = v; }},
      {"Disabled", [this](UserNode& n, const QString& v) { TakeSwitch(v, n.Disabled); }},
      {"HideHidden", [this](UserNode& n, const QString& v) { TakeSwitch(v, n.HideHidden); }},
      {"LoginCaseSensitive", [this](UserNode& n, const QString& v) { TakeSwitch(v, n.LoginCaseSensitive); }},
      {"MaxUsers", [this](UserNode& n, const QString& v) { TakeNumber(v, n.MaxUsers); }},
      {"MaxUsersPerIP", [this](UserNode& n, const QString& v) { TakeNumber(v, n.MaxUsersPerIP); }},
      {"MaxDownSpeed", [this](UserNode& n, const QString& v) { TakeNumber(v, n.MaxDownSpeed); }},
      {"MaxUpSpeed", [this](UserNode& n, const QString& v) { TakeNumber(v, n.MaxUpSpeed); }},
      {"SessionTimeOut", [this](UserNode& n, const QString& v) { TakeNumber(v, n.SessionTimeOut); }},
      {"IdleTimeOut", [this](UserNode& n, const QString& v) { TakeNumber(v, n.IdleTimeOut); }},
  };
  const QString prefix = Numbered(QStringLiteral("USER GET "), index) + ' ';
  QString value;
  for (const Field& field : fields) {
    if (!Ask(prefix + QLatin1String(field.Name), value)) continue;
    field.Store(node, value);
    field.Store(shadow, value);
  }
}

void JobThread::DownloadUserIPAccess(UserNode& node, int index) {
  DownloadHolderIPAccess(Numbered(QStringLiteral("USER GET "), index), node.IPAccess, node.Shadow->IPAccess,
                         node.IPAccessIncomplete);
}

void JobThread::DownloadUserDirAccess(UserNode& node, int index) {
  DownloadHolderDirAccess(Numbered(QStringLiteral("USER GET "), index), node.DirAccess, node.DirAccessIncomplete);
}

// A group's or user's IP masks go into the node and its shadow together. A stop takes effect
// only at a wait for a reply or at a GUI step, so no Cancel can come between the two appends.
void JobThread::DownloadHolderIPAccess(const QString& holder, std::vector<IPAccessNode>& list,
                                      std::vector<IPAccessNode>& shadow, bool& incomplete) {
  DownloadList(
      holder + QStringLiteral(" IPAccess "), incomplete,
      [&](int) {
        list.clear();
        shadow.clear();
      },
      [&](int, const QString& entry) {
        list.push_back(IPEntry(entry));
        shadow.push_back(list.back());
      });
}

void JobThread::DownloadHolderDirAccess(const QString& holder, DirAccessList& list, bool& incomplete) {
  DownloadList(
      holder + QStringLiteral(" DirAccess "), incomplete, [&](int) { list.clear(); },
      [&](int j, const QString& entry) { list.push_back(DirEntry(entry, j)); });
}
