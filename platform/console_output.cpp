#include "platform/console_output.h"

#include <errno.h>
#include <unistd.h>

#include <mutex>

namespace platform {

namespace {

// Serialises whole lines: a pipe keeps a single write together only up to PIPE_BUF bytes.
std::mutex standardErrorLock;

}  // namespace

bool WriteStandardErrorLine(const std::string& line) {
  std::string text = line;
  text += '\n';
  std::lock_guard<std::mutex> lock(standardErrorLock);
  std::string::size_type written = 0;
  while (written < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::string::size_type>(n);
  }
  return true;
}

}  // namespace platform
