#include "admin/refusal_notices.h"

#include "model/helpers.h"

namespace admin {

std::optional<std::string> RefusalNotices::Refused(uint64_t now, const std::string& who) {
  ++counted_;
  lastWho_ = who;
  return Due(now);
}

std::optional<std::string> RefusalNotices::Due(uint64_t now) {
  if (counted_ == 0 || (lastLine_ && now - *lastLine_ < kIntervalMs)) return std::nullopt;
  lastLine_ = now;
  return Line();
}

int RefusalNotices::WaitMs(uint64_t now) const {
  if (counted_ == 0) return -1;
  if (!lastLine_) return 0;
  uint64_t due = *lastLine_ + kIntervalMs;
  return due > now ? static_cast<int>(due - now) : 0;
}

std::string RefusalNotices::Line() {
  std::string text =
      counted_ == 1
          ? "Administration connection refused: the console runs as " + lastWho_
          : "Administration connections refused: " +
                model::IntToStr(static_cast<int64_t>(counted_)) +
                " since the last notice, the last of a console that runs as " + lastWho_;
  counted_ = 0;
  return text + ", neither root nor the daemon's user.";
}

}  // namespace admin
