#include "admin/request_framer.h"

namespace admin {

void RequestFramer::Append(std::string_view received) {
  // A CR that ended the previous piece may pair with an LF at the start of this one.
  std::size_t from = pending_.empty() ? 0 : pending_.size() - 1;
  for (std::size_t zero; (zero = received.find('\0')) != std::string_view::npos;) {
    pending_ += received.substr(0, zero);
    received.remove_prefix(zero + 1);
  }
  pending_ += received;
  std::size_t start = 0;
  for (std::size_t end; (end = pending_.find("\r\n", from)) != std::string::npos;) {
    lines_.push_back(pending_.substr(start, end - start));
    start = end + 2;
    from = start;
  }
  pending_.erase(0, start);
}

bool RequestFramer::Take(std::string& line) {
  if (lines_.empty()) return false;
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

}  // namespace admin
