#pragma once
// How a session's connection thread hands a listing or a file transfer to its transfer thread,
// which lives from the first work handed to it to the session's end and waits between
// transfers: starting a thread per transfer cost more than a small file's whole transfer.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace runtime {

class TransferHandOver {
 public:
  // ---- the connection thread's side ----
  // Hands `task` over; the previous one must have been collected.
  void Hand(std::function<void()> task);
  // A task was handed over and is not yet collected: it runs, or it ended unseen.
  bool Busy() const { return busy_; }
  // Waits for the handed task's end (at once when none); what it did is then seen here.
  void Collect();
  // The transfer thread's wait ends with false; the task it runs, if any, ends first.
  void Close();

  // ---- the transfer thread's side ----
  // Waits for the next task, runs it and tells its end; false once closed.
  bool RunNext();

 private:
  std::mutex lock_;
  std::condition_variable signal_;
  std::function<void()> task_;  // guarded by lock_; set while a task waits to run
  bool done_ = false;           // guarded by lock_: the handed task has ended
  bool closed_ = false;         // guarded by lock_
  bool busy_ = false;           // the connection thread's only
};

}  // namespace runtime
