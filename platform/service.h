#pragma once
// Running under systemd or from a shell: the service manager's notify protocol, and the stop
// signals turned into one flag that the daemon's loops look at.
//
// The stop signals (SIGTERM; in console mode SIGINT and SIGHUP as well) are blocked in every
// thread and taken by one watcher thread, which only records the request and wakes the waits
// that watch StopDescriptor(). All stopping work stays with the threads that see the flag.

#include <atomic>
#include <string>
#include <thread>

#include "platform/wait.h"

namespace platform {

// Set once a stop signal has arrived; never cleared.
extern std::atomic<bool> ServiceStopRequested;

// Readable from the moment ServiceStopRequested is set, for waits that must end early.
int StopDescriptor();

// True when the environment names the service manager's notify socket (NOTIFY_SOCKET).
bool StartedByServiceManager();

// Sends `lines` ("KEY=VALUE" lines, '\n'-separated) as one datagram to the notify socket; a
// leading '@' in its path means the abstract namespace. False without a socket or on failure.
bool NotifyServiceManager(const std::string& lines);

class StopSignalWatch {
 public:
  enum class Mode { Console, Service };

  // Blocks the stop signals of `mode` in the calling thread; construct it before any other
  // thread exists, so that every thread inherits the mask. Later stop signals are taken and
  // dropped: nothing cuts short the orderly stop (and its save) that the first one began.
  explicit StopSignalWatch(Mode mode);
  // Ends the watcher thread.
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

  // Starts the watcher; false when it could not be started (the signals then get their
  // default action back; call it before any other thread exists). In service mode a stop
  // also reports STOPPING=1 and keeps extending the manager's stop time-out until the watch
  // ends.
  bool Start();

 private:
  void Watch();

  const Mode mode_;
  int signalDescriptor_ = -1;
  WakeEvent quit_;
  std::thread thread_;
};

}  // namespace platform
