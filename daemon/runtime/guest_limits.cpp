/*
 * Counts connections that are not logged in, with each GuestPass standing for one unit in both the
 * address count and the total. Admit and Readmit fill a pass through Take, and releasing or
 * destroying it returns the unit through GiveBack.
 */
#include "runtime/guest_limits.h"

#include <utility>

namespace runtime {

GuestPass::GuestPass(GuestPass&& other) noexcept
    : limits_(std::exchange(other.limits_, nullptr)), address_(std::move(other.address_)) {}

GuestPass& GuestPass::operator=(GuestPass&& other) noexcept {
  if (this != &other) {
    // Gives back the place held so far, which would otherwise stay counted for good.
    Release();
    limits_ = std::exchange(other.limits_, nullptr);
    address_ = std::move(other.address_);
  }
  return *this;
}

void GuestPass::Release() {
  if (limits_ == nullptr) return;
  // limits_ is cleared by the exchange, so a second Release or the destructor gives nothing back
  // twice.
  std::exchange(limits_, nullptr)->GiveBack(address_);
}

bool GuestLimits::Admit(const std::string& address, GuestPass& pass) {
  // Must come before the lock: GiveBack takes the same non-recursive mutex.
  pass.Release();
  std::lock_guard<std::mutex> lock(lock_);
  if (inAll_ >= kInAll) return false;
  auto place = byAddress_.find(address);
  if (place != byAddress_.end() && place->second >= kPerAddress) return false;
  Take(address, pass);
  return true;
}

void GuestLimits::Readmit(const std::string& address, GuestPass& pass) {
  pass.Release();
  std::lock_guard<std::mutex> lock(lock_);
  Take(address, pass);
}

int GuestLimits::FromAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(lock_);
  auto place = byAddress_.find(address);
  return place == byAddress_.end() ? 0 : place->second;
}

int GuestLimits::InAll() {
  std::lock_guard<std::mutex> lock(lock_);
  return inAll_;
}

// With lock_ held, for a pass that holds nothing.
void GuestLimits::Take(const std::string& address, GuestPass& pass) {
  ++byAddress_[address];
  ++inAll_;
  pass.limits_ = this;
  pass.address_ = address;
}

void GuestLimits::GiveBack(const std::string& address) {
  std::lock_guard<std::mutex> lock(lock_);
  auto place = byAddress_.find(address);
  // Dropping entries at 0 keeps the map from growing with every address ever seen.
  if (place != byAddress_.end() && --place->second <= 0) byAddress_.erase(place);
  --inAll_;
}

}  // namespace runtime
