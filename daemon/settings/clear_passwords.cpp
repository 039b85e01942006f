#include "settings/clear_passwords.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/password_hash.h"
#include "settings/settings_store.h"

namespace settings {

namespace {

using runtime::Server;

// Hashing is all CPU: half the machine's threads, and never more than this many.
constexpr unsigned kMostHashingThreads = 8;

struct Pending {
  std::string Key;     // the user's LoginKey
  std::string Marked;  // the Password as it was taken, mark included
  std::string Hash;    // empty when none could be made
};

std::vector<Pending> TakePending(Server& server) {
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  std::vector<Pending> pending;
  for (const model::UserNode& user : server.Users) {
    if (user.HasClearPassword()) pending.push_back({user.LoginKey, user.Password, {}});
  }
  return pending;
}

void HashInParallel(std::vector<Pending>& pending) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < pending.size();) {
      if (!platform::HashPassword(pending[i].Marked.substr(1), pending[i].Hash)) {
        pending[i].Hash.clear();
      }
    }
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMostHashingThreads);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, pending.size()));
  std::vector<std::thread> helpers;
  for (unsigned n = 1; n < threads; ++n) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

// A user whose password changed meanwhile (the administration, another load) keeps its new
// one; a clear password that could not be hashed leaves its user disabled without one.
void Apply(Server& server, const std::vector<Pending>& pending) {
  std::unordered_map<std::string, const Pending*> byKey;
  for (const Pending& item : pending) byKey[item.Key] = &item;
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  for (model::UserNode& user : server.Users) {
    auto found = byKey.find(user.LoginKey);
    if (found == byKey.end() || user.Password != found->second->Marked) continue;
    if (!found->second->Hash.empty()) {
      user.Password = found->second->Hash;
      continue;
    }
    user.Password.clear();
    user.Disabled = true;
    LogMessage(server, "Password is incorrect.");
  }
}

void HashAll(Server& server) {
  std::vector<Pending> pending = TakePending(server);
  if (pending.empty()) return;
  HashInParallel(pending);
  Apply(server, pending);
}

}  // namespace

void StartHashingClearPasswords(Server& server) {
  try {
    server.ClearPasswordHashing = std::thread(HashAll, std::ref(server));
  } catch (const std::system_error&) {
    // The next save hashes them.
  }
}

void FinishClearPasswords(Server& server) {
  if (server.ClearPasswordHashing.joinable()) server.ClearPasswordHashing.join();
  HashAll(server);
}

}  // namespace settings
