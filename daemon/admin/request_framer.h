#pragma once
// Cuts the text received from a console into request lines at CR LF. A lone CR or LF ends
// nothing; a line may come in pieces and several lines in one piece. Text still waiting for
// its CR LF is bounded, so that a console that never ends a line cannot grow it without end.
// A zero byte is dropped wherever it comes: a request is a text, and a zero byte kept in it
// would end it early wherever it is read as a C string; the bytes after it are kept.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace admin {

class RequestFramer {
 public:
  // Pending text without CR LF is allowed up to this many bytes, zero bytes not counted.
  static constexpr std::size_t kPendingCap = 64 * 1024;

  // Adds received text; every line it completes is queued in arrival order.
  void Append(std::string_view received);
  // The oldest queued line, without its CR LF; false when none is queued.
  bool Take(std::string& line);
  // True once the pending text has passed the cap.
  bool Overflowed() const { return pending_.size() > kPendingCap; }

 private:
  std::string pending_;
  std::deque<std::string> lines_;
};

}  // namespace admin
