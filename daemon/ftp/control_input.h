#pragma once
// The received side of a control connection: telnet control sequences are removed from the
// byte stream, the text is kept until CR LF ends a command line, and lines are handed out one
// at a time in the order they came (clients send several commands in one segment).

#include <cstddef>
#include <cstdint>
#include <string>

namespace ftp {

// Removes IAC sequences: IAC IAC gives one 0xFF byte, IAC WILL/WONT/DO/DONT drops the option
// byte with it, IAC SB ... IAC SE drops the whole subnegotiation, and any other IAC command
// (IP, DM, NOP, ...) is dropped with its IAC. A subnegotiation still open at a CR LF is given
// up there and the CR LF kept, so a missing IAC SE cannot swallow the commands that follow.
// Zero bytes are dropped. A sequence may be split over several feeds.
class TelnetFilter {
 public:
  std::string Feed(const std::string& bytes);

 private:
  enum class State : std::uint8_t { Data, Command, Option, Sub, SubCr, SubCommand };
  State state_ = State::Data;
};

class ControlInput {
 public:
  // Text without a CR LF is kept up to this many bytes.
  static constexpr std::size_t kPendingCap = 8192;

  enum class Next : std::uint8_t {
    Nothing,   // no complete line yet
    Line,      // `line` is the text before the first CR LF
    Overflow,  // unterminated text passed the cap: it is dropped up to the next CR LF
  };

  void Append(const std::string& received);
  // True when Take has a line or an overflow to hand out.
  bool Ready() const;
  Next Take(std::string& line);

 private:
  // Drops text, keeping a final CR that the next bytes may complete to CR LF.
  void DropAllButFinalCr();

  TelnetFilter filter_;
  std::string pending_;
  bool discarding_ = false;  // dropping up to the next CR LF after an overflow
};

}  // namespace ftp
