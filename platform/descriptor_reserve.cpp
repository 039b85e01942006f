#include "platform/descriptor_reserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

namespace platform {

int OpenDescriptorLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return limit.rlim_cur > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(limit.rlim_cur);
}

DescriptorReserve::DescriptorReserve(int count) : count_(count) { Restore(); }

DescriptorReserve::~DescriptorReserve() { Release(); }

void DescriptorReserve::Release() {
  for (int fd : held_) close(fd);
  held_.clear();
}

void DescriptorReserve::Restore() {
  while (static_cast<int>(held_.size()) < count_) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    held_.push_back(fd);
  }
}

}  // namespace platform
