#include "runtime/transfer_hand_over.h"

#include <utility>

namespace runtime {

void TransferHandOver::Hand(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    task_ = std::move(task);
    done_ = false;
  }
  busy_ = true;
  signal_.notify_all();
}

void TransferHandOver::Collect() {
  if (!busy_) return;
  std::unique_lock<std::mutex> lock(lock_);
  // Bounded by the task itself: every wait of a transfer has a bound and is ended by a stop.
  signal_.wait(lock, [this] { return done_; });
  busy_ = false;
}

void TransferHandOver::Close() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
  }
  signal_.notify_all();
}

bool TransferHandOver::RunNext() {
  std::function<void()> task;
  {
    std::unique_lock<std::mutex> lock(lock_);
    // No period: an idle session's transfer thread sleeps until a transfer or the session's end.
    signal_.wait(lock, [this] { return closed_ || task_ != nullptr; });
    if (task_ == nullptr) return false;
    task = std::move(task_);
    task_ = nullptr;
  }
  task();
  {
    std::lock_guard<std::mutex> lock(lock_);
    done_ = true;
  }
  signal_.notify_all();
  return true;
}

}  // namespace runtime
