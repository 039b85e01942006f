#pragma once
// The bound on connections that are not logged in, per client address and in all. A wrong
// password is answered a second late, so without it a flood of guessing connections could
// hold every connection thread and descriptor; a connection stops counting once it logs in.
// Sound peers bound their unauthenticated connections the same way.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace runtime {

class GuestLimits;

// One connection's place among those not logged in; given back when released or destroyed.
class GuestPass {
 public:
  GuestPass() = default;
  GuestPass(GuestPass&& other) noexcept;
  GuestPass& operator=(GuestPass&& other) noexcept;
  GuestPass(const GuestPass&) = delete;
  GuestPass& operator=(const GuestPass&) = delete;
  ~GuestPass() { Release(); }

  void Release();
  bool Held() const { return limits_ != nullptr; }

 private:
  friend class GuestLimits;
  GuestLimits* limits_ = nullptr;
  std::string address_;
};

class GuestLimits {
 public:
  // A client logs in within a few round trips, but parallel clients open many connections at
  // once (rclone's transfers and checkers, lftp mirror -P, FileZilla's transfer slots), and an
  // office may sit behind one router: 32 from one address leave them room, while a guesser
  // there still gets at most 32 answers a second; 512 in all leave most of the connection
  // threads and descriptors to logged-in users.
  static constexpr int kPerAddress = 32;
  static constexpr int kInAll = 512;

  // A pass for a new connection from `address`; false, and no pass, once either bound is met.
  bool Admit(const std::string& address, GuestPass& pass);
  // A pass for a connection that logged out again: always given, also above the bounds, which
  // then hold new connections back until enough have ended or logged in.
  void Readmit(const std::string& address, GuestPass& pass);
  int FromAddress(const std::string& address);
  int InAll();

 private:
  friend class GuestPass;
  void Take(const std::string& address, GuestPass& pass);
  void GiveBack(const std::string& address);

  std::mutex lock_;
  std::unordered_map<std::string, int> byAddress_;  // no entry for a count of 0
  int inAll_ = 0;
};

}  // namespace runtime
