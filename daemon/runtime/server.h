#pragma once
// The daemon's one FTP server object: it owns the settings model (options, IP masks, groups,
// users, links, virtual paths), the live connections, the FTP listening socket and the main
// folder.
//
// Locks: ModelLock guards the options, the lists, the trees, the counts and every node's
// contents, RefCount and Present; SessionsLock guards Sessions. ModelLock is taken before
// SessionsLock, never after it. StoreLock makes loads and saves of the stored settings one at
// a time (a save writes its copy of the model outside ModelLock); it is taken before ModelLock
// and never while ModelLock or SessionsLock is held. Both are recursive; every list operation below takes
// ModelLock itself, and a caller that goes on using the node it got holds ModelLock across
// the call and that use.
//
// User and group lists: a node never moves while it exists. A new node goes before the first
// node whose key is greater; a rename keeps its place. Deleting a node that sessions hold
// leaves it in its list unlisted (Present clear) until the last release frees it; an add of
// the same key revives it as it was. Positions (1-based) and counts cover listed nodes only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/access_holder.h"
#include "model/ip_access.h"
#include "model/link_entries.h"
#include "model/user_node.h"
#include "platform/registry.h"
#include "platform/wait.h"
#include "runtime/console_events.h"
#include "runtime/guest_limits.h"
#include "runtime/refusal_episode.h"
#include "runtime/server_options.h"
#include "runtime/session.h"
#include "runtime/tcp_socket.h"

namespace runtime {

class Server;

// Where the main folder is remembered between daemon starts.
inline constexpr const char* kMainFolderKey = "Software\\Vortan FTP Vezudi";
inline constexpr const char* kMainFolderValue = "MainFolder";

// What the server thread needs from the layers above the runtime: the settings storage and the
// FTP connection thread. Whoever builds the Server fills them in before the first start.
// LoadData and SaveData are called with no lock held and take the locks they need.
struct ServerServices {
  std::function<bool(Server&, const std::string&)> LoadData;
  std::function<bool(Server&, const std::string&)> SaveData;
  std::function<void(Session*)> SessionThread;
  // Answers a connection that the server thread refuses before any thread serves it with 421
  // and the text, without waiting for the client, and closes it. Unset: closed without a word.
  std::function<void(TcpSocket&, const std::string&)> RefuseConnection;
};

class Server {
 public:
  // `defaultMainFolder` (drive form, no trailing '\') is used unless the registry value names
  // an existing directory; the folder chosen is written back. Registry failures are ignored.
  explicit Server(const std::string& defaultMainFolder,
                  platform::RegistryStore& registry = platform::MachineRegistry());
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Only once no server, connection or transfer thread runs any more; waits for the hashing
  // of clear passwords from storage.
  ~Server();

  // ---- users ----
  // The node and its 1-based `position`, or null (nothing changed) for a login that is
  // empty, taken by a listed user, or holds a byte below 0x20.
  model::UserNode* AddUser(const std::string& login, std::int32_t& position);
  // False, nothing changed, for a new login that is empty, taken by another listed user or
  // holds a byte below 0x20, and when no listed user has the current login. A change of
  // letter case only is allowed.
  bool RenameUser(const std::string& currentLogin, const std::string& newLogin);
  bool DeleteUser(const std::string& login);
  // The n-th listed user (from 1), or null.
  model::UserNode* UserAt(unsigned n);
  // For a session that holds no user: counts a reference on the listed user of that login
  // and on each of its groups, copied into `sessionGroups` in membership order. Null when no
  // listed user has the login (nothing changed).
  model::UserNode* AcquireUser(const std::string& login,
                               std::vector<model::GroupNode*>& sessionGroups);
  // Drops exactly what AcquireUser gave (found by identity, whatever renames or deletes
  // happened meanwhile) and empties `sessionGroups`; frees what is unlisted and no longer
  // held.
  void ReleaseUser(model::UserNode* user, std::vector<model::GroupNode*>& sessionGroups);
  bool IsUserLoginFree(const std::string& login);

  // ---- groups ----
  // As AddUser; a name holding '|' is refused as well. A revived group is no user's
  // membership.
  model::GroupNode* AddGroup(const std::string& name, std::int32_t& position);
  bool RenameGroup(const std::string& currentName, const std::string& newName);
  // Also removes the group from every user's memberships; sessions that copied it keep it
  // until they release their user.
  bool DeleteGroup(const std::string& name);
  model::GroupNode* GroupAt(unsigned n);
  void ReleaseGroup(model::GroupNode* group);
  bool IsGroupNameFree(const std::string& name);

  // Declared first: the options build their log in it. Settled at construction; constant.
  std::string MainFolder;

  ServerOptions Options;                      // ModelLock; its Log locks itself
  std::vector<model::IPAccessNode> IPAccess;  // server-wide, in entry order; ModelLock
  std::list<model::GroupNode> Groups;         // ModelLock
  std::list<model::UserNode> Users;           // ModelLock
  model::LinkTree Links;                      // ModelLock
  model::VirtPathTree VirtPaths;              // ModelLock
  // Connections not logged in, per address and in all; locks itself. Declared before
  // Sessions, whose passes it must outlive.
  GuestLimits Guests;
  RefusalEpisode GuestRefusals;       // server thread only
  RefusalEpisode DescriptorRefusals;  // server thread only
  std::list<Session> Sessions;                // ascending connection id; SessionsLock
  ListenSocket Listener;                      // server thread only
  // The administration connection; not owned, none until set. Set by the administration
  // thread before it first starts the server thread, constant afterwards. Only the thread
  // that sends the INFO lines sends on it; an overflow of Events shuts it down from the
  // thread that met it.
  TcpSocket* AdminSocket = nullptr;
  // The INFO lines for the informed console, sent by whoever owns AdminSocket; locks itself.
  ConsoleEvents Events;

  // atomic: the administration thread and the server thread.
  std::atomic<bool> StartPending{false};
  std::atomic<bool> FirstStart{false};
  // atomic: switched by the administration thread, read by the server, connection and
  // transfer threads.
  std::atomic<bool> InformServer{false};
  std::atomic<bool> InformConns{false};

  // Listed nodes; whoever empties a list sets its count to 0. ModelLock.
  std::int32_t UserCount = 0;
  std::int32_t GroupCount = 0;

  // Set by the load of the stored settings when it failed for a reason other than a missing
  // data file; the stop then does not overwrite what it could not read. atomic: written by the
  // load, read by the server thread.
  std::atomic<bool> LastLoadFailed{false};
  // Wakes the server thread when a stop condition may have changed (a stop request, a logout,
  // the end of a transfer), so that it waits without a period while nothing happens. Any
  // thread signals it; the server thread resets it.
  platform::WakeEvent ServerWake;
  // A stop after the transfers is armed: only then does the end of a transfer wake the server
  // thread. Published by the server thread before each look at the transfers, read by the
  // transfer threads after a transfer's state is cleared, so that one of the two sees the end.
  std::atomic<bool> WatchesTransferEnds{false};
  // Connection threads that have not finished yet, also those whose Session is gone already.
  // atomic: counted by the connection threads, awaited by the stop.
  std::atomic<int> ConnectionThreads{0};
  // Set by the last of many connections to end: the server thread hands the free memory back
  // once it has been quiet for a moment, when the ended threads have let go of everything.
  std::atomic<bool> MemoryTrimDue{false};

  std::recursive_mutex SessionsLock;
  std::recursive_mutex ModelLock;
  std::mutex StoreLock;
  // Hashes the clear passwords of the last load (settings storage); StoreLock.
  std::thread ClearPasswordHashing;

  ServerServices Services;  // filled in before the first start; constant
  // The registry this server was built on: the main folder's and the stored settings' store.
  // Used at construction, then by the settings load and save under StoreLock.
  platform::RegistryStore& Registry;

  // Ends every connection and puts the server into the stopped state; the server thread's
  // last step before the save.
  void Stop();
  // Queues one INFO line (CR LF added) for the console; never waits. A console that has let
  // the queue overflow has its connection shut down, which its sender then sees.
  void QueueInfo(const std::string& line);
};

}  // namespace runtime
