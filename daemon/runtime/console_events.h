#pragma once
// The INFO lines on their way to the informed administration console: the FTP connection
// threads, their transfer threads and the server thread add lines here and never wait; the
// administration thread alone sends them. A console that reads nothing lets the queue fill
// up to kMaxBytes; the line that would pass the bound marks the queue overflowed instead, and
// the administration thread then closes that console's connection. Locks itself.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "platform/wait.h"

namespace runtime {

class ConsoleEvents {
 public:
  // Some thousands of lines: far more than a console that reads at all ever leaves waiting.
  static constexpr std::size_t kMaxBytes = 1 << 20;

  enum class Pushed {
    Queued,
    Overflowed,  // this line would have passed the bound: the queue holds nothing any more
    Dropped,     // the queue had overflowed before
  };
  // Adds one whole line (CR LF included) and wakes the sender; after an overflow, until
  // Reset, every line is dropped.
  Pushed Push(std::string line);
  // Everything queued, in the order it came; empties the queue.
  std::deque<std::string> Take();
  bool Overflowed();
  // For a new console, or after the overflowed one was let go: empty and taking lines again.
  void Reset();
  // Readable while lines wait (or the queue has overflowed); the sender waits on it.
  int Descriptor() const { return wake_.Descriptor(); }

 private:
  std::mutex lock_;
  std::deque<std::string> lines_;
  std::size_t bytes_ = 0;
  bool overflowed_ = false;
  platform::WakeEvent wake_;
};

}  // namespace runtime
