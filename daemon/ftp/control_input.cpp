/*
 * Turns raw control-connection bytes into command lines. Append filters them and adds them to
 * pending_, from which Take hands out one CR LF line per call; TelnetFilter removes Telnet
 * sequences and NUL bytes on the way. Both keep state between calls, so a sequence or a line end
 * may be split across two receives.
 */
#include "ftp/control_input.h"

namespace ftp {

namespace {

// NUL is a no-operation character of the NVT; dropping it keeps whatever follows it.
constexpr unsigned char kNul = 0;
constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;  // WILL, WONT, DO, DONT: 251 to 254, each with an option

}  // namespace

std::string TelnetFilter::Feed(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Command;
        } else if (byte != kNul) {
          out += c;
        }
        break;
      case State::Command:
        if (byte == kIac) {
          out += c;
          state_ = State::Data;
        } else if (byte == kSb) {
          state_ = State::Sub;
        } else if (byte >= kWill && byte < kIac) {
          state_ = State::Option;
        } else {
          state_ = State::Data;
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Sub:
      case State::SubCr:
        if (state_ == State::SubCr && byte == '\n') {
          // A subnegotiation without its IAC SE ends with its line, which stays a line.
          out += "\r\n";
          state_ = State::Data;
        } else if (byte == kIac) {
          state_ = State::SubCommand;
        } else {
          state_ = byte == '\r' ? State::SubCr : State::Sub;
        }
        break;
      case State::SubCommand:
        // IAC followed by anything but SE stays inside the subnegotiation, so a doubled IAC in its
        // data does not end it.
        state_ = byte == kSe ? State::Data : State::Sub;
        break;
    }
  }
  return out;
}

void ControlInput::Append(const std::string& received) {
  pending_ += filter_.Feed(received);
  if (!discarding_) return;
  std::size_t end = pending_.find("\r\n");
  // Still inside the overlong line. A CR at the very end is kept, because its LF may open the next
  // receive.
  if (end == std::string::npos) {
    DropAllButFinalCr();
    return;
  }
  pending_.erase(0, end + 2);
  discarding_ = false;
}

bool ControlInput::Ready() const {
  return pending_.find("\r\n") != std::string::npos || pending_.size() > kPendingCap;
}

ControlInput::Next ControlInput::Take(std::string& line) {
  std::size_t end = pending_.find("\r\n");
  // Complete lines are taken before the cap is tested, so one over the cap is still returned
  // whole.
  if (end != std::string::npos) {
    line = pending_.substr(0, end);
    pending_.erase(0, end + 2);
    return Next::Line;
  }
  if (pending_.size() <= kPendingCap) return Next::Nothing;
  DropAllButFinalCr();
  // From here Append drops input through the next CR LF, so one overlong line yields a single
  // Overflow.
  discarding_ = true;
  return Next::Overflow;
}

void ControlInput::DropAllButFinalCr() {
  bool finalCr = !pending_.empty() && pending_.back() == '\r';
  pending_ = finalCr ? "\r" : "";
}

}  // namespace ftp
