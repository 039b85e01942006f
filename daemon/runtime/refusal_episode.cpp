/*
 * Refused opens an episode and logs its first text; Admitted closes it and logs the total.
 */
#include "runtime/refusal_episode.h"

#include "model/helpers.h"

namespace runtime {

void RefusalEpisode::Refused(ServerLog& log, const std::string& address, const std::string& text) {
  ++count_;
  if (open_) return;
  open_ = true;
  address_ = address;
  log.Write(0, LogGeneral, text);
}

void RefusalEpisode::Admitted(ServerLog& log, const std::string& address) {
  // Refusals of other addresses are counted too, but only the address that opened the episode ends
  // it.
  if (!open_ || (!address_.empty() && address != address_)) return;
  log.Write(0, LogGeneral, "Server accepts new connections again after refusing " +
                               model::IntToStr(static_cast<std::int64_t>(count_)) +
                               ".");
  open_ = false;
  count_ = 0;
}

}  // namespace runtime
