#pragma once
// The notices of consoles refused at admission, written to the log and to standard output.
// A local user who opens connections without end must not make the daemon write two lines for
// each of them while root's console waits behind them in the accept queue: the first refusal
// after a quiet interval is told at once, later ones are counted and told in one line once
// the interval since the last line has passed.

#include <cstdint>
#include <optional>
#include <string>

namespace admin {

class RefusalNotices {
 public:
  static constexpr uint64_t kIntervalMs = 1000;

  // Counts one refusal at `now` of a console that runs as `who` ("uid 65534", "an unknown
  // uid"); the line to write at once, or empty while the interval runs.
  std::optional<std::string> Refused(uint64_t now, const std::string& who);
  // The line for the refusals counted since the last line once the interval has passed;
  // empty before, and when none was counted.
  std::optional<std::string> Due(uint64_t now);
  // How long a wait may last before Due has a line; -1 while nothing is counted.
  int WaitMs(uint64_t now) const;

 private:
  std::string Line();

  std::optional<uint64_t> lastLine_;
  uint64_t counted_ = 0;
  std::string lastWho_;
};

}  // namespace admin
