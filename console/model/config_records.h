#pragma once
// The console's model of the daemon's configuration: plain records that mirror the daemon's,
// each list entry with its 1-based position on the daemon, change flags for the upload, and for
// groups and users a shadow copy of what the daemon last confirmed.
#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

struct ServerLog {
  QString LogFile;
  bool EnableLogging = false;
  int8_t LogRotation = 0;  // 0 never, 1 yearly, 2 monthly, 3 weekly, 4 daily
  uint8_t LogInfo = 0;     // bits 0..3: general, transfers, received commands, sent replies
};

struct IPAccessNode {
  QString Mask;
  bool Allow = false;
  bool operator==(const IPAccessNode&) const = default;
};

struct DirAccessNode {
  QString Path;
  uint16_t Rights = 0;
  int32_t Index = 0;
  bool IsNew = false;
  bool IsDeleted = false;
  bool IsModified = false;
};

// Links and virtual paths carry the same fields; the tag only keeps the two kinds apart.
template <int Kind>
struct PathMapping {
  QString Name;
  QString Location;
  QString Destination;
  bool Active = false;
  int32_t Index = 0;
  bool IsNew = false;
  bool IsDeleted = false;
  bool IsModified = false;
};
using LinkNode = PathMapping<0>;
using VirtPathNode = PathMapping<1>;

// Directory rules live in a std::list: list-view items point at them, so they must not move.
using DirAccessList = std::list<DirAccessNode>;

struct GroupNode {
  explicit GroupNode(bool isShadow);
  std::unique_ptr<GroupNode> Shadow;
  bool Modified = false;
  bool IPAccessModified = false;
  int32_t Index = 0;
  QString Name;
  std::vector<IPAccessNode> IPAccess;
  DirAccessList DirAccess;
  // A list the download could not read whole: it is never uploaded, since positions would miss.
  bool IPAccessIncomplete = false;
  bool DirAccessIncomplete = false;
};

struct UserNode {
  explicit UserNode(bool isShadow);
  std::unique_ptr<UserNode> Shadow;
  bool Modified = false;
  bool IPAccessModified = false;
  int32_t Index = 0;
  std::vector<IPAccessNode> IPAccess;
  DirAccessList DirAccess;
  bool IPAccessIncomplete = false;
  bool DirAccessIncomplete = false;
  QString Login;
  QString Password;
  QString StartPath;
  QString Groups;  // each group name followed by '|'
  int32_t MaxUsers = 0;
  int32_t MaxUsersPerIP = 0;
  int32_t MaxDownSpeed = 0;
  int32_t MaxUpSpeed = 0;
  int32_t IdleTimeOut = 0;
  int32_t SessionTimeOut = 0;
  bool Disabled = false;
  bool LoginCaseSensitive = false;
  bool HideHidden = true;
  bool LockInStartPath = true;
};

struct Server {
  std::vector<IPAccessNode> IPAccess;
  std::vector<std::unique_ptr<LinkNode>> Links;
  std::vector<std::unique_ptr<VirtPathNode>> VirtPaths;
  bool IPAccessIncomplete = false;
  bool LinksIncomplete = false;
  bool VirtPathsIncomplete = false;
  ServerLog Log;
  int8_t DataLocation = 0;  // 0 data file, 1 registry
  bool AutoStart = true;
  bool StopAfterLogoff = false;
  bool StopAfterTransfers = false;
  bool AllowPasv = false;
  bool AllowAnonymous = false;
  bool ProtectPasswords = false;
  int32_t MaxUsers = 0;
  int32_t MaxUpSpeed = 0;
  int32_t MaxDownSpeed = 0;
  int32_t SessionTimeOut = 0;
  uint16_t Port = 21;
  uint16_t HighPasvPort = 65535;
  uint16_t LowPasvPort = 1;
  QString PasvIP;
  QString ServerName;
  QString Version;
  QString ListingMask;
  QString IP;
  QString SystReply;
};

// The one model of the console; empty while no configuration is loaded. Jobs reach it
// through its address.
extern std::unique_ptr<Server> ServerModel;

// Cuts the next token from text, from the 1-based position start, up to separator; with
// keepEmpty false, separators before a token are skipped. Returns the position after the
// separator that ended the token (the text's length + 2 when the text ran out).
int32_t SplitToken(const QString& text, int32_t start, QString& token, QChar separator, bool keepEmpty);

// The syntax check of an IP mask typed by the administrator: four parts separated by '.',
// each a number 0-255, a range "L-H", a star pattern or a '?' digit pattern.
bool IsValidIPMask(const QString& mask);
