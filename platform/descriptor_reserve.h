#pragma once
// Descriptors kept in reserve for the administration port: a flood of FTP connections can
// take every other descriptor, and the accept of root's console and the look-up of its owner
// need a few. The reserve holds them open on /dev/null and lets them go just before they are
// needed.

#include <vector>

namespace platform {

// The soft limit of open descriptors, or -1 when it cannot be read (no limit known).
int OpenDescriptorLimit();

class DescriptorReserve {
 public:
  // Opens `count` descriptors now (as many as it can).
  explicit DescriptorReserve(int count);
  ~DescriptorReserve();
  DescriptorReserve(const DescriptorReserve&) = delete;
  DescriptorReserve& operator=(const DescriptorReserve&) = delete;

  // Closes the held descriptors, so that the next opens of this process find them free.
  void Release();
  // Opens what is missing again, as many as the process can.
  void Restore();

 private:
  const int count_;
  std::vector<int> held_;
};

}  // namespace platform
