#include "runtime/password_checks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/user_node.h"
#include "platform/password_checker.h"
#include "platform/password_hash.h"

namespace runtime {

namespace {

class Turns {
 public:
  static Turns& Instance() {
    static Turns turns;
    return turns;
  }

  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  void UseProcesses() {
    std::lock_guard<std::mutex> lock(lock_);
    useProcesses_ = true;
  }

  // `hash` empty: a check against no password. Waits for a free turn first; a turn is held
  // for one check only, which ends within the checker's answer bound.
  bool Check(const std::string& clear, const std::string& hash) {
    Turn turn(*this);
    if (turn.Checker != nullptr) {
      if (std::optional<bool> answer = turn.Checker->Verify(clear, hash)) return *answer;
    }
    if (hash.empty()) {
      platform::VerifyNoPassword(clear);
      return false;
    }
    return platform::VerifyPassword(clear, hash);
  }

 private:
  // A caller waiting for a turn; turns go to waiters in the order they came, so that no
  // login waits much longer than the others.
  struct Waiter {
    std::condition_variable Given;
    std::size_t Index = 0;
    bool HasTurn = false;
  };

  // One of the turns, given back however the check ends.
  struct Turn {
    explicit Turn(Turns& turns) : Owner(turns) {
      std::unique_lock<std::mutex> lock(turns.lock_);
      if (!turns.free_.empty() && turns.waiting_.empty()) {
        Index = turns.free_.back();
        turns.free_.pop_back();
      } else {
        Waiter waiter;
        turns.waiting_.push_back(&waiter);
        // Every turn ends within the checker's answer bound and is then handed on.
        waiter.Given.wait(lock, [&] { return waiter.HasTurn; });
        Index = waiter.Index;
      }
      if (turns.useProcesses_) Checker = &turns.checkers_[Index];
    }
    ~Turn() {
      std::lock_guard<std::mutex> lock(Owner.lock_);
      if (Owner.waiting_.empty()) {
        Owner.free_.push_back(Index);
        return;
      }
      Waiter* next = Owner.waiting_.front();
      Owner.waiting_.pop_front();
      next->Index = Index;
      next->HasTurn = true;
      next->Given.notify_one();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    Turns& Owner;
    std::size_t Index = 0;
    platform::PasswordChecker* Checker = nullptr;
  };

  Turns()
      : count_(std::max(1u, std::thread::hardware_concurrency())),
        checkers_(std::make_unique<platform::PasswordChecker[]>(count_)) {
    for (std::size_t i = 0; i < count_; ++i) free_.push_back(i);
  }

  const std::size_t count_;
  // Each turn's checker process, started by its first check.
  std::unique_ptr<platform::PasswordChecker[]> checkers_;
  std::mutex lock_;
  std::vector<std::size_t> free_;
  std::deque<Waiter*> waiting_;
  bool useProcesses_ = false;
};

}  // namespace

void CheckPasswordsInProcesses() { Turns::Instance().UseProcesses(); }

bool PasswordMatches(const std::string& stored, const std::string& clear) {
  if (stored.empty()) return model::PasswordMatches(stored, clear);
  if (model::IsClearPassword(stored)) {
    // A clear password from storage, not hashed yet, takes the time of a check as well.
    VerifyNoPassword(clear);
    return platform::SameClearPassword(clear, stored.substr(1));
  }
  return Turns::Instance().Check(clear, stored);
}

void VerifyNoPassword(const std::string& clear) { Turns::Instance().Check(clear, ""); }

}  // namespace runtime
