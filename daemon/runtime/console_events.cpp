#include "runtime/console_events.h"

#include <utility>

namespace runtime {

ConsoleEvents::Pushed ConsoleEvents::Push(std::string line) {
  Pushed result = Pushed::Queued;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (overflowed_) return Pushed::Dropped;
    if (bytes_ + line.size() > kMaxBytes) {
      // What is queued is of no use without the lines that are lost now.
      overflowed_ = true;
      result = Pushed::Overflowed;
      lines_.clear();
      bytes_ = 0;
    } else {
      bytes_ += line.size();
      lines_.push_back(std::move(line));
      // Lines that were waiting already had their wake given (Take resets it with the queue
      // emptied under the lock): one wake per batch, not a system call per line.
      if (lines_.size() > 1) return result;
    }
  }
  wake_.Signal();
  return result;
}

std::deque<std::string> ConsoleEvents::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  wake_.Reset();
  std::deque<std::string> taken;
  taken.swap(lines_);
  bytes_ = 0;
  // An overflow stays signalled until the sender has let the console go.
  if (overflowed_) wake_.Signal();
  return taken;
}

bool ConsoleEvents::Overflowed() {
  std::lock_guard<std::mutex> lock(lock_);
  return overflowed_;
}

void ConsoleEvents::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  lines_.clear();
  bytes_ = 0;
  overflowed_ = false;
  wake_.Reset();
}

}  // namespace runtime
